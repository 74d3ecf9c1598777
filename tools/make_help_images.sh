#!/usr/bin/env bash
# Renders the pictures of the help file's page on replacement objects: one
# small page with a picture, before and after veltrum, in each replacement
# mode. Uses the native veltrum (build/native unless given) and pdftoppm.
# Usage: tools/make_help_images.sh [folder of the native veltrum]
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
bin="${1:-$src/build/native}"
out="$src/help/images"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# The page: a heading, a line of text, a coloured band with text behind the
# picture (so that a see-through replacement shows it), and the picture.
python3 - "$work/sample.pdf" "$(dirname "$0")/../tests" <<'PY'
import sys, zlib
W, H = 48, 32
px = bytearray()
for y in range(H):
    for x in range(W):
        if (x - 36) ** 2 + (y - 8) ** 2 < 20:
            c = (250, 200, 40)
        elif y >= 26 or y > 14 + abs(x - 16) // 2 + (6 if x > 26 else 0):
            c = (60, 140, 70)
        else:
            c = (120, 180, 230)
        px += bytes(c)
img = zlib.compress(bytes(px))
content = (b"BT /F1 16 Tf 20 170 Td (Quarterly report) Tj ET\n"
           b"BT /F1 10 Tf 20 150 Td (The picture below shows our new office.) Tj ET\n"
           b"1 0.9 0.5 rg 10 70 280 28 re f 0 g\n"
           b"BT /F1 10 Tf 16 80 Td (Text behind the picture, on a yellow band) Tj ET\n"
           b"q 144 0 0 96 20 30 cm /Im1 Do Q\n"
           b"BT /F1 10 Tf 175 120 Td (Text stays as it is.) Tj ET\n")
sys.path.insert(0, sys.argv[2])
from sample_pdf import write_pdf
write_pdf(sys.argv[1], [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 6 0 R >> "
    b"/XObject << /Im1 4 0 R >> >> /Contents 5 0 R >>",
    b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB /BitsPerComponent 8 "
    b"/Filter /FlateDecode /Length %d >>\nstream\n" % (W, H, len(img)) + img + b"\nendstream",
    b"<< /Length %d >>\nstream\n" % len(content) + content + b"endstream",
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
])
PY

render() { pdftoppm -png -r 96 -singlefile "$1" "$out/$2" 2>/dev/null; }
render "$work/sample.pdf" replace-original

# veltrum reads ReplaceObject from the Linux settings file.
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/veltrum"
for mode in graybox none tgraybox; do
    printf '[HKEY_CURRENT_USER\\Software\\Quorrel Software\\veltrum]\n"ReplaceObject"="%s"\n' "$mode" \
        >"$XDG_CONFIG_HOME/veltrum/registry.reg"
    "$bin/veltrum" /in "$work/sample.pdf" /out "$work/$mode.pdf" /overwrite
    render "$work/$mode.pdf" "replace-$mode"
done
ls -l "$out"/replace-*.png
