#!/usr/bin/env bash
# The small copy (/compact) on documents real producers write, in every
# replacement mode; compact_check.py does the work. Exit 77 (skipped) when a
# tool is missing, unless VELTRUM_REQUIRE_ALL=1 asks for a failure instead.
set -u
here="$(cd "$(dirname "$0")" && pwd)"
src="${VELTRUM_SOURCE_DIR:-$(cd "$here/../.." && pwd)}"
bin="${VELTRUM_NATIVE_BIN:-$src/build/native}"
python=/usr/bin/python3

not_run() {
  echo "compact check DID NOT RUN: $1"
  [ "${VELTRUM_REQUIRE_ALL:-0}" = 1 ] && exit 1
  exit 77
}

[ -x "$bin/veltrum" ] || not_run "no native veltrum at $bin/veltrum"
for tool in $python qpdf pdftotext img2pdf convert tiff2pdf; do
  command -v "$tool" >/dev/null || not_run "the tool '$tool' is not installed (see tools/packages.txt)"
done
"$python" -c 'import reportlab, pikepdf' 2>/dev/null || not_run "reportlab or pikepdf is missing for $python"
exec "$python" "$here/compact_check.py" --bin "$bin" "$@"
