#!/bin/bash
# The user's PDF reader under Wine, on the real registry: veltrum finds it
# through Explorer's choice for ".pdf", starts it with the document, waits for
# it with /tempexec and deletes the temporary output once no process uses it
# (also when the reader hands the document over to a second process and ends
# at once), keeps two same-name documents apart, removes what earlier runs
# left behind, hands the input over with /redirect without waiting, warns when
# there is no reader or it cannot start, and /diag stores the reader's
# command. veltrum_testreader.exe plays the reader and logs how it was started.
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
wine_need_exe veltrum_testreader.exe

VELTRUM=$WIN64_BIN/veltrum.exe
READER=$(winpath "$WIN64_BIN/veltrum_testreader.exe")
LOG=$WT/reader.log
BOXES=$WT/boxes.txt
GATE=$WT/gate
export VELTRUM_TESTREADER_LOG
VELTRUM_TESTREADER_LOG=$(winpath "$LOG")

FILEEXTS='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\.pdf'
SETTINGS='HKCU\Software\Quorrel Software\veltrum'
CLASS=Veltrum.TestReader
NO_READER='Veltrum	Could not deduce command to start PDF reader'
START_FAILED='Veltrum	Failed to start PDF reader'
# What each warning adds below its text: the command, or that none is
# recorded, then where the reader is chosen (the line is checked up to there:
# Wine's trace writes the ellipsis after it as an escape).
NONE_RECORDED='\n\nNo command of a PDF reader is recorded.'
WHERE='\n\nChoose your PDF reader in Veltrum Configuration (Start menu): "PDF reader", "Change'
# expect_warning WHAT TEXT DETAIL: the one box of the last run.
expect_warning() {
    local box
    box=$(cat "$BOXES")
    case "$box" in
    "$2$3$WHERE"*) ;;
    *) wt_fail "$1: message [$box], expected [$2$3$WHERE...]" ;;
    esac
    wt_expect_eq "$1: one box" 1 "$(wc -l <"$BOXES")"
}

# A small valid PDF with an image, offsets computed.
make_pdf() { python3 "$(dirname "${BASH_SOURCE[0]}")/../sample_pdf.py" "$1"; }

# reg_apply: imports registry lines (REGEDIT4 form, from standard input) in one
# Wine call; reg.exe would take one call per value.
reg_apply() {
    { printf 'REGEDIT4\n\n'; cat; } >"$WT/apply.reg"
    timeout -k 5 60 "$WINE64" regedit /S "$(winpath "$WT/apply.reg")" </dev/null >/dev/null 2>&1 ||
        wt_fail "regedit could not import: $(cat "$WT/apply.reg")"
}

# A text as a quoted .reg string.
regstr() {
    local s=${1//\\/\\\\}
    printf '"%s"' "${s//\"/\\\"}"
}

HKCU_CLASSES='HKEY_CURRENT_USER\Software\Classes'
HKLM_CLASSES='HKEY_LOCAL_MACHINE\Software\Classes'
FILEEXTS_KEY='HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\.pdf'
SETTINGS_KEY='HKEY_CURRENT_USER\Software\Quorrel Software\veltrum'

# Wine shows HKCU\Software\Classes under HKCR only in some versions; where it
# does not, the classes are written to HKLM\Software\Classes as well, so that
# veltrum's read of HKCR finds them as it would on Windows.
printf '[%s\\Veltrum.Probe\\shell]\n@="probe"\n' "$HKCU_CLASSES" | reg_apply
MIRROR_CLASSES=0
if ! wine_reg_query 'HKCR\Veltrum.Probe\shell' '' >/dev/null; then
    MIRROR_CLASSES=1
    echo "note: this Wine does not merge HKCU\\Software\\Classes into HKCR; classes are mirrored to HKLM" >&2
fi

# class PATH DEFAULT_VERB VERB COMMAND: registry lines of a file-type class
# (PATH below the classes folder) with one verb, replacing what was there.
class() {
    local base
    for base in "$HKCU_CLASSES" "$HKLM_CLASSES"; do
        [ "$base" = "$HKLM_CLASSES" ] && [ "$MIRROR_CLASSES" = 0 ] && break
        printf '[-%s\\%s]\n\n[%s\\%s\\shell]\n@=%s\n\n' "$base" "$1" "$base" "$1" "$(regstr "$2")"
        printf '[%s\\%s\\shell\\%s\\command]\n@=%s\n\n' "$base" "$1" "$3" "$(regstr "$4")"
    done
}

# choose PROGID: registry lines of the user's choice for ".pdf" (none when
# PROGID is empty).
choose() {
    printf '[-%s]\n\n' "$FILEEXTS_KEY"
    [ -z "$1" ] || printf '[%s\\UserChoice]\n"Progid"=%s\n\n' "$FILEEXTS_KEY" "$(regstr "$1")"
}

field() { sed -n "s/^$1	//p" "$LOG"; }

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Waits (bounded) until the reader has logged its end.
wait_reader_end() {
    local i
    for i in $(seq 300); do
        grep -q '^end	' "$LOG" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

DOCS="$WT/my docs"
mkdir -p "$DOCS"
make_pdf "$DOCS/x.pdf"
cp "$DOCS/x.pdf" "$WT/x.orig"
INPUT=$(winpath "$DOCS/x.pdf")
WINTEMP=$(timeout -k 5 60 "$WINE64" cmd /c 'echo %TEMP%' </dev/null 2>/dev/null | tr -d '\r')
WINTEMP=${WINTEMP%\\}
_drive=${WINTEMP:0:1}
_rest=${WINTEMP:2}
WINTEMP_LINUX="$WINEPREFIX/dosdevices/${_drive,,}:${_rest//\\//}"
[ -d "$WINTEMP_LINUX" ] || wt_fail "temporary folder $WINTEMP not found at $WINTEMP_LINUX"
READ_CMD="\"$READER\" \"%1\""

# The Linux path of a path in the Windows temporary folder.
temp_linux() {
    local rest=${1#"$WINTEMP"\\}
    printf '%s/%s\n' "$WINTEMP_LINUX" "${rest//\\//}"
}

# The folders that /tempexec runs keep in the temporary folder, one a line.
run_folders() { (cd "$WINTEMP_LINUX" && ls -d veltrum-open-* 2>/dev/null); }

# expect_run_output WHAT PATH: PATH is NAME_NoImg.pdf in a folder of a run's own.
expect_run_output() {
    [[ "$2" =~ ^"$WINTEMP"\\veltrum-open-[0-9]+-[0-9]+\\x_NoImg\.pdf$ ]] ||
        wt_fail "$1: output $2 is not x_NoImg.pdf in a run folder of $WINTEMP"
}

expect_no_run_folders() {
    local left
    left=$(run_folders)
    [ -z "$left" ] || wt_fail "$1: left behind in the temporary folder: $left"
}

# Fields of the log lines of one process: pid_field NAME PID.
pid_field() { sed -n "s/^$1	$2	//p" "$LOG"; }

# --- /tempexec: the reader gets the temporary output and veltrum waits -------
# The reader keeps the document open until it is closed.
{ class "$CLASS" '' open "$READ_CMD"; choose "$CLASS"; } | reg_apply
: >"$LOG"
SLEEP_MS=2000
started=$(now_ms)
VELTRUM_TESTREADER_MODE=hold VELTRUM_TESTREADER_SLEEP=$SLEEP_MS wine_run_boxes "$BOXES" "$VELTRUM" /in "$INPUT" /tempexec
wt_expect_eq "tempexec: exit code" 0 $?
elapsed=$(($(now_ms) - started))
end_at_return=$(field end | cut -f2)
TEMP_OUT=$(field arg)
wt_expect_eq "tempexec: message boxes" "" "$(cat "$BOXES")"
expect_run_output tempexec "$TEMP_OUT"
wt_expect_eq "tempexec: reader command line" "\"$READER\" \"$TEMP_OUT\"" "$(field cmdline)"
wt_expect_eq "tempexec: output existed when the reader started" 1 "$(field exists)"
case "$(field open | cut -f2)" in -1 | "") wt_fail "tempexec: the reader could not open the output" ;; esac
wt_expect_eq "tempexec: reader had ended (output still there) when veltrum returned" 1 "$end_at_return"
[ "$elapsed" -ge "$SLEEP_MS" ] || wt_fail "tempexec: veltrum returned after ${elapsed} ms, before the reader's ${SLEEP_MS} ms"
expect_no_run_folders tempexec
cmp -s "$DOCS/x.pdf" "$WT/x.orig" || wt_fail "tempexec: input changed"
[ -e "$DOCS/x_NoImg.pdf" ] && wt_fail "tempexec: an output beside the input"
wt_expect_eq "tempexec: PdfReadCmd stored" "$READ_CMD" "$(wine_reg_query "$SETTINGS" PdfReadCmd)"
echo "tempexec run: ${elapsed} ms with a reader that stays ${SLEEP_MS} ms"

# --- a reader that hands the document over and ends at once ------------------
# Its second process opens the document 3 s after the first has ended and
# keeps it 2 s: the output must still be there, and veltrum waits for it.
: >"$LOG"
VELTRUM_TESTREADER_MODE=handover VELTRUM_TESTREADER_HANDOVER_DELAY=3000 VELTRUM_TESTREADER_SLEEP=2000 \
    wine_run_boxes "$BOXES" "$VELTRUM" /in "$INPUT" /tempexec
wt_expect_eq "hand-over: exit code" 0 $?
wt_expect_eq "hand-over: message boxes" "" "$(cat "$BOXES")"
first=$(field start | head -n 1)
second=$(pid_field handover "$first")
case "$second" in "" | 0) wt_fail "hand-over: the reader could not start its second process" ;; esac
expect_run_output hand-over "$(field arg | head -n 1)"
first_end=$(grep -n "^end	$first	" "$LOG" | cut -d: -f1)
second_start=$(grep -n "^start	$second\$" "$LOG" | cut -d: -f1)
[ -n "$first_end" ] && [ -n "$second_start" ] && [ "$first_end" -lt "$second_start" ] ||
    wt_fail "hand-over: the first process did not end before the second one opened the output"
size=$(pid_field open "$second")
case "$size" in -1 | "") wt_fail "hand-over: the second process found no output to open" ;; esac
wt_expect_eq "hand-over: the output existed while the second process read it" 1 "$(pid_field end "$second")"
grep -q "^close	$second\$" "$LOG" || wt_fail "hand-over: veltrum returned while the second process still had the output open"
expect_no_run_folders hand-over

# --- a reader that reads the document and closes it at once ------------------
: >"$LOG"
VELTRUM_TESTREADER_MODE=peek wine_run_boxes "$BOXES" "$VELTRUM" /in "$INPUT" /tempexec
wt_expect_eq "peek: exit code" 0 $?
wt_expect_eq "peek: message boxes" "" "$(cat "$BOXES")"
case "$(field open | cut -f2)" in -1 | "") wt_fail "peek: the reader could not open the output" ;; esac
expect_no_run_folders peek

# --- two documents of the same name from two folders, open at once ----------
mkdir -p "$WT/one" "$WT/two"
cp "$DOCS/x.pdf" "$WT/one/x.pdf"
# A second, different document: the first with an update appended.
wine_run "$VELTRUM" /in "$(winpath "$WT/one/x.pdf")" /out "$(winpath "$WT/two/x.pdf")"
wine_run "$VELTRUM" /in "$(winpath "$WT/one/x.pdf")" /out "$(winpath "$WT/one.ref")"
wine_run "$VELTRUM" /in "$(winpath "$WT/two/x.pdf")" /out "$(winpath "$WT/two.ref")"
cmp -s "$WT/one.ref" "$WT/two.ref" && wt_fail "same name: the two documents give the same output"
: >"$LOG"
rm -f "$GATE"
export VELTRUM_TESTREADER_MODE=hold
export VELTRUM_TESTREADER_GATE
VELTRUM_TESTREADER_GATE=$(winpath "$GATE")
wine_start "$VELTRUM" /in "$(winpath "$WT/one/x.pdf")" /tempexec
first_veltrum=$WINE_PID
for i in $(seq 300); do [ -n "$(field open)" ] && break; sleep 0.1; done
timeout -k 5 "$VELTRUM_WINE_TIMEOUT" "$WINE64" "$VELTRUM" /in "$(winpath "$WT/two/x.pdf")" /tempexec \
    </dev/null >"$WT/second.log" 2>&1 &
second_veltrum=$!
for i in $(seq 300); do [ "$(field open | wc -l)" -ge 2 ] && break; sleep 0.1; done
unset VELTRUM_TESTREADER_MODE VELTRUM_TESTREADER_GATE
mapfile -t shown < <(field arg)
wt_expect_eq "same name: readers started" 2 "${#shown[@]}"
if [ "${#shown[@]}" = 2 ]; then
    expect_run_output "same name" "${shown[0]}"
    expect_run_output "same name" "${shown[1]}"
    [ "${shown[0]}" != "${shown[1]}" ] || wt_fail "same name: both runs wrote ${shown[0]}"
    # Each reader still has its own run's output, neither overwritten nor deleted.
    cmp -s "$(temp_linux "${shown[0]}")" "$WT/one.ref" ||
        wt_fail "same name: the first reader's file is not the first document's output"
    cmp -s "$(temp_linux "${shown[1]}")" "$WT/two.ref" ||
        wt_fail "same name: the second reader's file is not the second document's output"
fi
touch "$GATE"
wine_wait_boxes "$BOXES"
wt_expect_eq "same name: first run's exit code" 0 $?
wt_expect_eq "same name: message boxes" "" "$(cat "$BOXES")"
wait "$second_veltrum"
wt_expect_eq "same name: second run's exit code" 0 $?
expect_no_run_folders "same name"

# --- what earlier runs left behind goes with a later run --------------------
# Two folders of runs that ended without tidying up; a process still has the
# output of one of them open.
for n in 0 1; do
    mkdir -p "$WINTEMP_LINUX/veltrum-open-999999-$n"
    cp "$WT/one.ref" "$WINTEMP_LINUX/veltrum-open-999999-$n/x_NoImg.pdf"
    : >"$WINTEMP_LINUX/veltrum-open-999999-$n/lock"
done
: >"$LOG"
rm -f "$GATE"
VELTRUM_TESTREADER_MODE=hold VELTRUM_TESTREADER_GATE=$(winpath "$GATE") timeout -k 5 "$VELTRUM_WINE_TIMEOUT" \
    "$WINE64" "$WIN64_BIN/veltrum_testreader.exe" "$WINTEMP\\veltrum-open-999999-1\\x_NoImg.pdf" \
    </dev/null >/dev/null 2>&1 &
holder=$!
for i in $(seq 300); do [ -n "$(field open)" ] && break; sleep 0.1; done
wine_run_boxes "$BOXES" "$VELTRUM" /in "$INPUT" /out "$(winpath "$WT/later.pdf")" /overwrite
wt_expect_eq "clean-up: message boxes" "" "$(cat "$BOXES")"
wt_expect_eq "clean-up: what remains while a process has a file open" veltrum-open-999999-1 "$(run_folders)"
cmp -s "$WINTEMP_LINUX/veltrum-open-999999-1/x_NoImg.pdf" "$WT/one.ref" || wt_fail "clean-up: a file in use was touched"
touch "$GATE"
wait "$holder"
wine_run_boxes "$BOXES" "$VELTRUM" /in "$INPUT" /out "$(winpath "$WT/later.pdf")" /overwrite
expect_no_run_folders "clean-up, the file closed"

# --- /redirect: the input goes to the reader, veltrum does not wait ----------
# The reader ends only once the gate exists, which the test makes after
# veltrum has returned: a veltrum that waited would run into the timeout.
run_gated() {
    local what=$1
    shift
    : >"$LOG"
    rm -f "$GATE"
    VELTRUM_TESTREADER_GATE=$(winpath "$GATE") wine_run_boxes "$BOXES" "$VELTRUM" "$@"
    wt_expect_eq "$what: exit code" 0 $?
    touch "$GATE"
    wait_reader_end || wt_fail "$what: the reader did not end"
    wt_expect_eq "$what: veltrum returned while the reader ran" opened "$(field gate)"
}
run_gated redirect /in "$INPUT" /redirect
wt_expect_eq "redirect: message boxes" "" "$(cat "$BOXES")"
wt_expect_eq "redirect: reader command line" "\"$READER\" \"$INPUT\"" "$(field cmdline)"
wt_expect_eq "redirect: reader argument (blank in the path)" "$INPUT" "$(field arg)"
wt_expect_eq "redirect: input existed" 1 "$(field exists)"
cmp -s "$DOCS/x.pdf" "$WT/x.orig" || wt_fail "redirect: input changed"
[ -e "$DOCS/x_NoImg.pdf" ] || [ -n "$(run_folders)" ] && wt_fail "redirect: an output was written"

# --- an application chosen by executable name: Applications\<name> ---------
{
    class 'Applications\TestReader.EXE' '' open "\"$READER\" \"%1\" app"
    choose ''
    printf '[%s]\n"Progid"=%s\n"Application"="TestReader.EXE"\n\n' "$FILEEXTS_KEY" "$(regstr "$CLASS")"
} | reg_apply
run_gated application /in "$INPUT" /redirect
wt_expect_eq "application: message boxes" "" "$(cat "$BOXES")"
wt_expect_eq "application: reader command line" "\"$READER\" \"$INPUT\" app" "$(field cmdline)"

# --- no recorded choice: warning, nothing started, temporary output deleted --
# Nor a class of ".pdf" registered the classic way (Wine's prefix names its
# browser there), which would stand in for a choice.
{ choose ''; printf '[-%s\\.pdf]\n\n' "$HKLM_CLASSES"; } | reg_apply
for option in /tempexec /redirect; do
    : >"$LOG"
    wine_run_boxes "$BOXES" "$VELTRUM" /in "$INPUT" "$option"
    wt_expect_eq "no choice $option: exit code" 0 $?
    expect_warning "no choice $option" "$NO_READER" "$NONE_RECORDED"
    wt_expect_eq "no choice $option: nothing started" "" "$(cat "$LOG")"
    expect_no_run_folders "no choice $option"
done
cmp -s "$DOCS/x.pdf" "$WT/x.orig" || wt_fail "no choice: input changed"

# --- a registered reader that does not exist -------------------------------
{
    class Veltrum.GoneReader '' open "\"$(winpath "$WT/no such folder/reader.exe")\" \"%1\""
    choose Veltrum.GoneReader
} | reg_apply
: >"$LOG"
wine_run_boxes "$BOXES" "$VELTRUM" /in "$INPUT" /tempexec
wt_expect_eq "missing reader: exit code" 0 $?
expect_warning "missing reader" "$START_FAILED" "\\n\\nCommand: \"$(winpath "$WT/no such folder/reader.exe")\" \"%1\""
expect_no_run_folders "missing reader"

# --- /diag stores the reader's command, creating the settings key ----------
{ printf '[-%s]\n\n' "$SETTINGS_KEY"; choose "$CLASS"; } | reg_apply
wine_run_boxes "$BOXES" "$VELTRUM" /diag
wt_expect_eq "diag: exit code" 0 $?
wt_expect_eq "diag: message boxes" "" "$(cat "$BOXES")"
wt_expect_eq "diag: PdfReadCmd" "$READ_CMD" "$(wine_reg_query "$SETTINGS" PdfReadCmd)"

# --- veltrum.pdfdoc is the choice: the stored command is used --------------
# As installed: the class's default verb is veltrum's own.
STORED_CMD="\"$READER\" \"%1\" stored"
{
    class veltrum.pdfdoc veltrum_main veltrum_main "\"$(winpath "$VELTRUM")\" /in \"%1\" /tempexec"
    printf '[%s]\n"PdfReadCmd"=%s\n\n' "$SETTINGS_KEY" "$(regstr "$STORED_CMD")"
    choose veltrum.pdfdoc
} | reg_apply
: >"$LOG"
wine_run_boxes "$BOXES" "$VELTRUM" /in "$INPUT" /tempexec
wt_expect_eq "own choice: exit code" 0 $?
wt_expect_eq "own choice: message boxes" "" "$(cat "$BOXES")"
TEMP_OUT=$(field arg)
expect_run_output "own choice" "$TEMP_OUT"
wt_expect_eq "own choice: reader command line" "\"$READER\" \"$TEMP_OUT\" stored" "$(field cmdline)"
wt_expect_eq "own choice: reader had ended when veltrum returned" 1 "$(field end | cut -f2)"
expect_no_run_folders "own choice"
wine_run_boxes "$BOXES" "$VELTRUM" /diag
wt_expect_eq "own choice: PdfReadCmd unchanged after a run and /diag" "$STORED_CMD" \
    "$(wine_reg_query "$SETTINGS" PdfReadCmd)"

wt_done
