#!/bin/bash
# The user's PDF reader under Wine, on the real registry: veltrum finds it
# through Explorer's choice for ".pdf", starts it with the document, waits for
# it with /tempexec and deletes the temporary output, hands the input over with
# /redirect without waiting, warns when there is no reader or it cannot start,
# and /diag stores the reader's command. veltrum_testreader.exe plays the
# reader and logs how it was started.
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
TEMP_OUT="$WINTEMP\\x_NoImg.pdf"
_drive=${WINTEMP:0:1}
_rest=${WINTEMP:2}
TEMP_OUT_LINUX="$WINEPREFIX/dosdevices/${_drive,,}:${_rest//\\//}/x_NoImg.pdf"
[ -d "$(dirname "$TEMP_OUT_LINUX")" ] || wt_fail "temporary folder $WINTEMP not found at $(dirname "$TEMP_OUT_LINUX")"
READ_CMD="\"$READER\" \"%1\""

# --- /tempexec: the reader gets the temporary output and veltrum waits -------
{ class "$CLASS" '' open "$READ_CMD"; choose "$CLASS"; } | reg_apply
: >"$LOG"
SLEEP_MS=2000
started=$(now_ms)
VELTRUM_TESTREADER_SLEEP=$SLEEP_MS wine_run_boxes "$BOXES" "$VELTRUM" /in "$INPUT" /tempexec
wt_expect_eq "tempexec: exit code" 0 $?
elapsed=$(($(now_ms) - started))
end_at_return=$(field end | cut -f2)
wt_expect_eq "tempexec: message boxes" "" "$(cat "$BOXES")"
wt_expect_eq "tempexec: reader command line" "\"$READER\" \"$TEMP_OUT\"" "$(field cmdline)"
wt_expect_eq "tempexec: reader argument" "$TEMP_OUT" "$(field arg)"
wt_expect_eq "tempexec: output existed when the reader started" 1 "$(field exists)"
wt_expect_eq "tempexec: reader had ended (output still there) when veltrum returned" 1 "$end_at_return"
[ "$elapsed" -ge "$SLEEP_MS" ] || wt_fail "tempexec: veltrum returned after ${elapsed} ms, before the reader's ${SLEEP_MS} ms"
[ -e "$TEMP_OUT_LINUX" ] && wt_fail "tempexec: temporary output $TEMP_OUT_LINUX left behind"
cmp -s "$DOCS/x.pdf" "$WT/x.orig" || wt_fail "tempexec: input changed"
[ -e "$DOCS/x_NoImg.pdf" ] && wt_fail "tempexec: an output beside the input"
wt_expect_eq "tempexec: PdfReadCmd stored" "$READ_CMD" "$(wine_reg_query "$SETTINGS" PdfReadCmd)"
echo "tempexec run: ${elapsed} ms with a reader that stays ${SLEEP_MS} ms"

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
[ -e "$DOCS/x_NoImg.pdf" ] || [ -e "$TEMP_OUT_LINUX" ] && wt_fail "redirect: an output was written"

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
choose '' | reg_apply
for option in /tempexec /redirect; do
    : >"$LOG"
    wine_run_boxes "$BOXES" "$VELTRUM" /in "$INPUT" "$option"
    wt_expect_eq "no choice $option: exit code" 0 $?
    wt_expect_eq "no choice $option: message" "$NO_READER" "$(cat "$BOXES")"
    wt_expect_eq "no choice $option: nothing started" "" "$(cat "$LOG")"
    [ -e "$TEMP_OUT_LINUX" ] && wt_fail "no choice $option: temporary output left behind"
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
wt_expect_eq "missing reader: message" "$START_FAILED" "$(cat "$BOXES")"
[ -e "$TEMP_OUT_LINUX" ] && wt_fail "missing reader: temporary output left behind"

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
wt_expect_eq "own choice: reader command line" "\"$READER\" \"$TEMP_OUT\" stored" "$(field cmdline)"
wt_expect_eq "own choice: reader had ended when veltrum returned" 1 "$(field end | cut -f2)"
[ -e "$TEMP_OUT_LINUX" ] && wt_fail "own choice: temporary output left behind"
wine_run_boxes "$BOXES" "$VELTRUM" /diag
wt_expect_eq "own choice: PdfReadCmd unchanged after a run and /diag" "$STORED_CMD" \
    "$(wine_reg_query "$SETTINGS" PdfReadCmd)"

wt_done
