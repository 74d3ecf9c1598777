#!/usr/bin/env bash
# Converts every document of the shared corpus (../shared/corpus beside the
# source tree) in the gray box, transparent gray box and nothing modes and
# judges each output with qpdf, mupdf and poppler; corpus_check.py does the
# work. Exit 77 (skipped) when the corpus or a tool is missing, unless
# VELTRUM_REQUIRE_ALL=1 asks for a failure instead.
set -u
here="$(cd "$(dirname "$0")" && pwd)"
src="${VELTRUM_SOURCE_DIR:-$(cd "$here/../.." && pwd)}"
corpus="$src/../shared/corpus"
bin="${VELTRUM_NATIVE_BIN:-$src/build/native}"

not_run() {
  echo "corpus check DID NOT RUN: $1"
  if [ "${VELTRUM_REQUIRE_ALL:-0}" = 1 ]; then
    echo "VELTRUM_REQUIRE_ALL=1: a corpus check that cannot run is a failure"
    exit 1
  fi
  exit 77
}

[ -f "$corpus/MANIFEST.tsv" ] || not_run "the corpus is missing (no $corpus/MANIFEST.tsv)"
[ -x "$bin/veltrum" ] || not_run "no native veltrum at $bin/veltrum"
for tool in python3 qpdf mutool pdftoppm pdfimages pdftotext pdfinfo; do
  command -v "$tool" >/dev/null || not_run "the tool '$tool' is not installed (see tools/packages.txt)"
done

exec python3 "$here/corpus_check.py" --corpus "$corpus" --bin "$bin"
