#!/usr/bin/env bash
# Converts every document of the corpus in the gray box, transparent gray box
# and nothing modes and judges each output with qpdf, mupdf and poppler;
# corpus_check.py does the work. The corpus is made here: documents that
# real producers write into a scratch folder (producers.py), the PDFs of
# installed Debian packages, and the shared corpus (../shared/corpus beside
# the source tree) when that folder is there. Exit 77 (skipped) when a tool
# is missing, unless VELTRUM_REQUIRE_ALL=1 asks for a failure instead.
set -u
here="$(cd "$(dirname "$0")" && pwd)"
src="${VELTRUM_SOURCE_DIR:-$(cd "$here/../.." && pwd)}"
shared="$src/../shared/corpus"
bin="${VELTRUM_NATIVE_BIN:-$src/build/native}"
python=/usr/bin/python3

not_run() {
  echo "corpus check DID NOT RUN: $1"
  if [ "${VELTRUM_REQUIRE_ALL:-0}" = 1 ]; then
    echo "VELTRUM_REQUIRE_ALL=1: a corpus check that cannot run is a failure"
    exit 1
  fi
  exit 77
}

[ -x "$bin/veltrum" ] || not_run "no native veltrum at $bin/veltrum"
for tool in $python qpdf mutool pdftoppm pdfimages pdftotext pdfinfo img2pdf ps2pdf; do
  command -v "$tool" >/dev/null || not_run "the tool '$tool' is not installed (see tools/packages.txt)"
done
"$python" -c 'import PIL, reportlab, pikepdf' 2>/dev/null \
  || not_run "Pillow, reportlab or pikepdf is missing for $python (see tools/packages.txt)"

args=(--bin "$bin")
if [ -f "$shared/MANIFEST.tsv" ]; then
  args+=(--shared "$shared")
else
  echo "corpus check: no shared corpus at $shared; generated documents and installed packages' PDFs only"
fi
exec "$python" "$here/corpus_check.py" "${args[@]}" "$@"
