#!/usr/bin/env bash
# Scanned pages stay readable: scans_check.py makes OCR'd documents with real
# producers (Tesseract, OCRmyPDF, reportlab, img2pdf), converts them and reads
# the rendered output back with Tesseract. Exit 77 (skipped) when a producer
# or tool is missing, unless VELTRUM_REQUIRE_ALL=1 asks for a failure instead.
# OCRmyPDF alone may be missing: its cases are then left out, with a note.
set -u
here="$(cd "$(dirname "$0")" && pwd)"
src="${VELTRUM_SOURCE_DIR:-$(cd "$here/../.." && pwd)}"
bin="${VELTRUM_NATIVE_BIN:-$src/build/native}"
python=/usr/bin/python3

not_run() {
  echo "scanned-page check DID NOT RUN: $1"
  if [ "${VELTRUM_REQUIRE_ALL:-0}" = 1 ]; then
    echo "VELTRUM_REQUIRE_ALL=1: a check that cannot run is a failure"
    exit 1
  fi
  exit 77
}

[ -x "$bin/veltrum" ] || not_run "no native veltrum at $bin/veltrum"
for tool in $python qpdf mutool pdftoppm pdftotext img2pdf tesseract; do
  command -v "$tool" >/dev/null || not_run "the tool '$tool' is not installed (see tools/packages.txt)"
done
if ! command -v ocrmypdf >/dev/null && [ "${VELTRUM_REQUIRE_ALL:-0}" = 1 ]; then
  not_run "ocrmypdf is not installed (see tools/packages.txt)"
fi
tesseract --list-langs 2>/dev/null | grep -qx eng || not_run "Tesseract's English data is missing (tesseract-ocr-eng)"
[ -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ] || not_run "DejaVu Sans (for the test pages) is missing (fonts-dejavu-core)"
"$python" -c 'import PIL, reportlab, pikepdf, fontTools' 2>/dev/null ||
  not_run "Pillow, reportlab, pikepdf or fontTools is missing for $python"
exec "$python" "$here/scans_check.py" --bin "$bin" "$@"
