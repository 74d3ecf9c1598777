#!/usr/bin/env bash
# veltrum with the desktop's PDF viewer, on the built program: a stand-in
# viewer is registered through xdg-mime in a desktop of the test's own
# (XDG_DATA_HOME, XDG_CONFIG_HOME), and /tempexec, /redirect and /print start
# it from its desktop entry; lp is a stand-in too. Exit 77 (skipped) when
# something is missing, unless VELTRUM_REQUIRE_ALL=1.
set -u
here="$(cd "$(dirname "$0")" && pwd)"
src="${VELTRUM_SOURCE_DIR:-$(cd "$here/../.." && pwd)}"
bin="${VELTRUM_NATIVE_BIN:-$src/build/native}"

not_run() {
  echo "desktop check DID NOT RUN: $1"
  [ "${VELTRUM_REQUIRE_ALL:-0}" = 1 ] && exit 1
  exit 77
}
[ -x "$bin/veltrum" ] || not_run "no native veltrum at $bin/veltrum"
for tool in python3 xdg-mime; do
  command -v "$tool" >/dev/null || not_run "the tool '$tool' is not installed (see tools/packages.txt)"
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A desktop of the test's own, read the way every desktop reads it.
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_DATA_DIRS="$work/system" \
  XDG_CONFIG_HOME="$work/config" XDG_CONFIG_DIRS="$work/etc" XDG_CURRENT_DESKTOP=X-Generic TMPDIR="$work/tmp"
unset KDE_FULL_SESSION
apps="$XDG_DATA_HOME/applications"
mkdir -p "$HOME" "$apps" "$XDG_CONFIG_HOME" "$TMPDIR" "$work/bin" "$work/docs"
export PATH="$work/bin:$PATH"
python3 "$src/tests/sample_pdf.py" "$work/docs/doc.pdf" || not_run "the document could not be made"
doc="$work/docs/doc.pdf"

# The stand-in viewer notes its arguments and whether its document exists,
# then does what many viewers do: hands the document to a copy of itself that
# already runs (a process that opens it a moment later and reads it) and ends
# at once.
cat > "$work/bin/standin-viewer" <<SH
#!/bin/sh
for last; do :; done
{ echo "args: \$*"; [ -f "\$last" ] && echo "exists while the viewer runs"; } >> "$work/viewer.log"
( sleep 0.3; exec 3< "\$last"; sleep 0.7; cat <&3 > "$work/seen.pdf"; echo handed-over >> "$work/viewer.log" ) &
exit 0
SH
cat > "$work/bin/lp" <<SH
#!/bin/sh
echo "lp: \$*" >> "$work/lp.log"
SH
chmod +x "$work/bin/standin-viewer" "$work/bin/lp"
entry() {  # id, then the lines after Exec
  local id="$1"; shift
  { printf '[Desktop Entry]\nType=Application\nName=Stand-in viewer\nExec=%s %%U\nMimeType=application/pdf;\n' \
      "$work/bin/standin-viewer"
    printf '%s\n' "$@"; } > "$apps/$id"
}
entry standin-viewer.desktop "Actions=print;" "[Desktop Action print]" "Name=Print" \
  "Exec=$work/bin/standin-viewer --print %f"
entry standin-plain.desktop
# Veltrum's own entry, as the package installs it, starting this build.
sed "s|veltrum |$bin/veltrum |; s|^TryExec=.*|TryExec=$bin/veltrum|" "$src/packaging/linux/veltrum.desktop" \
  > "$apps/veltrum.desktop"

passed=0 failed=0
check() {
  local what="$1"; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what"; fi
}
run() { "$bin/veltrum" "$@" > "$work/out.txt" 2> "$work/err.txt"; status=$?; }
# Waits (bounded) until file holds a line matching pattern.
await() { local i; for i in $(seq 100); do grep -q -- "$2" "$1" 2>/dev/null && return 0; sleep 0.05; done; return 1; }
reset_logs() { rm -f "$work/viewer.log" "$work/lp.log" "$work/seen.pdf"; }
choose() { xdg-mime default "$1" application/pdf; }
leftovers() { find "$TMPDIR" -mindepth 1 | head -1; }

# Veltrum's own entry as the desktop's choice, nothing recorded: no viewer,
# and certainly not veltrum again.
choose veltrum.desktop
run /tempexec "$doc"
check "Veltrum's own entry is never the viewer" [ "$status" = 1 ]
check "it says there is no viewer" grep -q "Could not deduce command to start PDF reader" "$work/err.txt"
check "and where to choose one" grep -q "xdg-mime default" "$work/err.txt"
check "the temporary copy is gone then too" [ -z "$(leftovers)" ]

choose standin-viewer.desktop
check "xdg-mime names the stand-in" [ "$(xdg-mime query default application/pdf)" = standin-viewer.desktop ]

# /tempexec: the viewer gets the temporary copy, which exists while it runs
# and through the hand-over, and is gone with its folder afterwards.
reset_logs; run /tempexec "$doc"
check "/tempexec exits 0" [ "$status" = 0 ]
copy="$(sed -n 's/^args: //p' "$work/viewer.log" | head -1)"
check "the viewer gets the copy in a run folder of its own" \
  bash -c '[[ "$1" == "$2"/veltrum-open-*/doc_NoImg.pdf ]]' _ "$copy" "$TMPDIR"
check "the copy exists while the viewer runs" grep -q "exists while the viewer runs" "$work/viewer.log"
check "the handed-over viewer read the copy" bash -c 'head -c 5 "$1" | grep -q "^%PDF-"' _ "$work/seen.pdf"
check "veltrum waited for the hand-over" grep -q handed-over "$work/viewer.log"
check "the copy is gone afterwards" [ ! -e "$copy" ]
check "its folder too" [ ! -e "$(dirname "$copy")" ]
check "nothing is left in the temporary folder" [ -z "$(leftovers)" ]
check "nothing is written beside the document" [ ! -e "$work/docs/doc_NoImg.pdf" ]
check "the viewer's command is recorded" \
  grep -qF "\"PdfReadCmd\"=\"$work/bin/standin-viewer %1\"" "$XDG_CONFIG_HOME/veltrum/registry.reg"

# /redirect: the document itself.
reset_logs; run /redirect "$doc"
check "/redirect exits 0" [ "$status" = 0 ]
check "the viewer gets the document itself" await "$work/viewer.log" "^args: $doc\$"

# /print with /tempexec: the viewer's print action gets the copy.
reset_logs; run /tempexec /print "$doc"
check "/tempexec /print exits 0" [ "$status" = 0 ]
copy="$(sed -n 's/^args: --print //p' "$work/viewer.log" | head -1)"
check "the print action gets the no-images copy" bash -c '[[ "$1" == */doc_NoImg.pdf ]]' _ "$copy"
check "which exists while it prints" grep -q "exists while the viewer runs" "$work/viewer.log"
check "and is gone afterwards" [ -z "$(leftovers)" ]
check "lp is not used" [ ! -e "$work/lp.log" ]

# A viewer without a print action: lp prints, also on a chosen printer.
choose standin-plain.desktop
reset_logs; run /print "$doc"
check "/print with lp exits 0" [ "$status" = 0 ]
check "lp gets the document" await "$work/lp.log" "^lp: $doc\$"
reset_logs; run /printto "Office 2" winspool LPT1: "$doc"
check "/printto exits 0" [ "$status" = 0 ]
check "lp gets the chosen printer" await "$work/lp.log" "^lp: -d Office 2 $doc\$"
check "the viewer prints nothing" [ ! -e "$work/viewer.log" ]

# A pinned command wins over the desktop's choice.
printf '[HKEY_CURRENT_USER\\Software\\Quorrel Software\\veltrum]\n"PdfReadCmd"="%s --pinned %%1"\n"CustomPdfReadCmd"=dword:00000001\n' \
  "$work/bin/standin-viewer" > "$XDG_CONFIG_HOME/veltrum/registry.reg"
reset_logs; run /redirect "$doc"
check "a pinned command serves" await "$work/viewer.log" "^args: --pinned $doc\$"

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
