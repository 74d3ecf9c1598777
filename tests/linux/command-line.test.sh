#!/usr/bin/env bash
# The Linux command line as scripts use it, on the built program: the exit
# status (0 when the output was written, warnings or not; 1 when it was not;
# 2 for a command line veltrum cannot use) and several documents per call.
# Exit 77 (skipped) when something is missing, unless VELTRUM_REQUIRE_ALL=1.
set -u
here="$(cd "$(dirname "$0")" && pwd)"
src="${VELTRUM_SOURCE_DIR:-$(cd "$here/../.." && pwd)}"
bin="${VELTRUM_NATIVE_BIN:-$src/build/native}"

not_run() {
  echo "command-line check DID NOT RUN: $1"
  [ "${VELTRUM_REQUIRE_ALL:-0}" = 1 ] && exit 1
  exit 77
}
[ -x "$bin/veltrum" ] || not_run "no native veltrum at $bin/veltrum"
command -v python3 >/dev/null || not_run "python3 is missing"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Settings of their own: no stored choice changes what a run does.
export XDG_CONFIG_HOME="$work/config"
cd "$work"

# good.pdf draws a picture beside nothing else; fax.pdf is a page that is one
# picture and no text (written, with a warning); bad.pdf is no PDF.
python3 - "$src/tests" <<'PY' || not_run "the documents could not be made"
import sys
sys.path.insert(0, sys.argv[1])
from sample_pdf import write_pdf, stream
def page(content):
    return [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R"
            b" /Resources << /XObject << /Im1 5 0 R >> >> >>",
            stream(b"", content),
            stream(b"/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray"
                   b" /BitsPerComponent 8", b"\x80")]
write_pdf("good.pdf", page(b"q 50 0 0 50 10 10 cm /Im1 Do Q"))
write_pdf("fax.pdf", page(b"q 200 0 0 200 0 0 cm /Im1 Do Q"))
PY
printf 'this is no PDF\n' > bad.pdf

passed=0 failed=0
check() {  # description, then a command that succeeds when the check holds
  local what="$1"; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what"; fi
}
# veltrum ARGS...: its status in $status, its standard output and error in
# out.txt and err.txt
run() { "$bin/veltrum" "$@" > out.txt 2> err.txt; status=$?; }
says() { grep -qF -- "$1" err.txt; }
lines() { [ "$(grep -c '' err.txt)" = "$1" ]; }
written() { head -c 5 "$1" 2>/dev/null | grep -q '^%PDF-'; }
fresh() { rm -f -- *_NoImg.pdf; }

# What one document's run delivered decides its status.
fresh; run fax.pdf
check "a warning run exits 0" [ "$status" = 0 ]
check "its warning goes to standard error" says "is a picture without text"
check "its output is written" written fax_NoImg.pdf
fresh; run bad.pdf
check "a refused document exits 1" [ "$status" = 1 ]
check "the refusal names the file" says "Veltrum cannot handle the file \"bad.pdf\""
check "a refused document gets no output" [ ! -e bad_NoImg.pdf ]
check "and is left as it was" [ "$(cat bad.pdf)" = "this is no PDF" ]
fresh; run good.pdf; printf 'earlier\n' > good_NoImg.pdf; run good.pdf
check "an existing output that nobody may replace exits 1" [ "$status" = 1 ]
check "and stays as it was" [ "$(cat good_NoImg.pdf)" = "earlier" ]
run /in good.pdf /overwrite
check "/in keeps its meaning" [ "$status" = 0 ]
check "with /overwrite the output is replaced" written good_NoImg.pdf
for args in "-x good.pdf" "/in" "/tempexc good.pdf" "good.pdf fax.pdf /out o.pdf" "/in good.pdf fax.pdf"; do
  # shellcheck disable=SC2086
  run $args
  check "\"$args\" exits 2" [ "$status" = 2 ]
  check "\"$args\" shows the usage" says "Usage: veltrum"
done
check "no output for a command line that cannot be used" [ ! -e o.pdf ]
run --help
check "--help exits 0" [ "$status" = 0 ]
check "--help shows the exit statuses" grep -q "^Exit status: 0" out.txt

# Several documents: each in turn with the same options; one line on standard
# error for each that had something to say; the worst status.
fresh; run /overwrite good.pdf bad.pdf fax.pdf
check "one refused among three exits 1" [ "$status" = 1 ]
check "the two others are written" written good_NoImg.pdf
check "also the one after the refusal" written fax_NoImg.pdf
check "one line per document that went wrong" lines 2
check "the refused document's line" grep -q '^veltrum: bad\.pdf: Veltrum cannot handle the file' err.txt
check "the warning's line" grep -q '^veltrum: fax\.pdf: Page 1 of "fax\.pdf" is a picture without text' err.txt

# A shell glob, as scripts write it: a name that looks like an option is a
# document when the file exists; "set -e" goes on when warnings were given.
fresh; cp good.pdf ./-notes.pdf
( set -e; "$bin/veltrum" /overwrite -- *.pdf 2> err.txt; "$bin/veltrum" /overwrite ./*.pdf 2>> err.txt ) 2>/dev/null
status=$?
check "veltrum *.pdf with a failing document stops set -e" [ "$status" = 1 ]
rm -f bad.pdf bad_NoImg.pdf; fresh
( set -e; "$bin/veltrum" *.pdf 2> err.txt ) 2>/dev/null
status=$?
check "veltrum *.pdf with warnings only passes set -e" [ "$status" = 0 ]
check "a name that looks like an option is a document" written ./-notes_NoImg.pdf

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
