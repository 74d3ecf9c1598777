#!/bin/bash
# Printing when veltrum is the PDF program, under Wine on the real registry.
# A stand-in reader class with "open", "print" and "printto" verbs (the test
# reader, which logs its command line) is the user's choice first: /diag
# learns its print commands. Then "veltrum.pdfdoc", with the verbs the setup
# writes, becomes the choice, and Explorer's "print" (through ShellExecuteEx),
# "printto" and "Print no-images version" reach the reader's print commands:
# the document itself, or its no-images version in the temporary folder,
# which is gone afterwards. A reader without a print command gives a warning
# that names it. Last, the verbs run on 16 documents of one folder at once, as
# Explorer starts them for a selection: every result is right and nothing is
# left behind.
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
wine_need_exe veltrum_testreader.exe
wine_need_exe veltrum_shellcheck.exe
command -v qpdf >/dev/null 2>&1 || wine_skip "qpdf is not installed"

VELTRUM=$WIN64_BIN/veltrum.exe
VELTRUM_WIN=$(winpath "$VELTRUM")
READER=$(winpath "$WIN64_BIN/veltrum_testreader.exe")
LOG=$WT/reader.log
BOXES=$WT/boxes.txt
export VELTRUM_TESTREADER_LOG
VELTRUM_TESTREADER_LOG=$(winpath "$LOG")

CLASSES='HKLM\Software\Classes'
SHELL_KEY="$CLASSES\\veltrum.pdfdoc\\shell"
CHOICE='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\.pdf\UserChoice'
SETTINGS='HKCU\Software\Quorrel Software\veltrum'

OPEN_CMD="\"$READER\" \"%1\" open"
PRINT_CMD="\"$READER\" \"%1\" print"
PRINTTO_CMD="\"$READER\" \"%1\" printto \"%2\" \"%3\" \"%4\""

field() { sed -n "s/^$1	//p" "$LOG" | tr -d '\r'; }

# Waits (bounded) until N reader processes have logged their end.
wait_reader_ends() {
    local i
    for i in $(seq 300); do
        [ "$(grep -c '^end	' "$LOG" 2>/dev/null)" -ge "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# run_as_explorer COMMAND: a verb's command line with the placeholders filled
# in, handed to CreateProcess whole by cmd.exe from a batch file.
run_as_explorer() {
    printf '@%s\r\n' "$1" >"$WT/verb.bat"
    wine_run_boxes "$BOXES" cmd /c "$(winpath "$WT/verb.bat")"
}

verb_command() { wine_reg_query "$SHELL_KEY\\$1\\command" ''; }
# The command of a verb with the document filled in.
filled() {
    local c
    c=$(verb_command "$1")
    printf '%s\n' "${c//%1/$DOC}"
}

WINTEMP_LINUX=$(wine_temp_dir)
run_folders() { (cd "$WINTEMP_LINUX" && ls -d veltrum-open-* 2>/dev/null); }

DOCS="$WT/my docs"
mkdir -p "$DOCS"
python3 "$VELTRUM_SOURCE_DIR/tests/sample_pdf.py" "$DOCS/x.pdf"
cp "$DOCS/x.pdf" "$WT/x.orig"
DOC=$(winpath "$DOCS/x.pdf")

# The stand-in reader, the user's choice; veltrum's file type as installed:
# its verbs, and ".pdf" pointing at it for ShellExecuteEx.
wine_reg_add "$CLASSES\\Veltrum.TestReader\\shell\\open\\command" '' REG_SZ "$OPEN_CMD"
wine_reg_add "$CLASSES\\Veltrum.TestReader\\shell\\print\\command" '' REG_SZ "$PRINT_CMD"
wine_reg_add "$CLASSES\\Veltrum.TestReader\\shell\\printto\\command" '' REG_SZ "$PRINTTO_CMD"
wine_reg_add "$CHOICE" Progid REG_SZ Veltrum.TestReader
wine_reg_add "$SHELL_KEY" '' REG_SZ veltrum_main
wine_reg_add "$SHELL_KEY\\veltrum_main\\command" '' REG_SZ "\"$VELTRUM_WIN\" /in \"%1\" /tempexec"
wine_reg_add "$SHELL_KEY\\veltrum_print" '' REG_SZ "Print no-images version"
wine_reg_add "$SHELL_KEY\\veltrum_print\\command" '' REG_SZ "\"$VELTRUM_WIN\" /in \"%1\" /tempexec /print"
wine_reg_add "$SHELL_KEY\\veltrum_create\\command" '' REG_SZ "\"$VELTRUM_WIN\" /in \"%1\" "
wine_reg_add "$SHELL_KEY\\print\\command" '' REG_SZ "\"$VELTRUM_WIN\" /in \"%1\" /print"
wine_reg_add "$SHELL_KEY\\printto\\command" '' REG_SZ "\"$VELTRUM_WIN\" /in \"%1\" /printto \"%2\" \"%3\" \"%4\""
wine_reg_add "$CLASSES\\.pdf" '' REG_SZ veltrum.pdfdoc

# --- /diag, while the stand-in reader is the choice, learns its commands ------
wine_run_boxes "$BOXES" "$VELTRUM" /diag
wt_expect_eq "diag: message boxes" "" "$(cat "$BOXES")"
wt_expect_eq "diag: PdfReadCmd" "$OPEN_CMD" "$(wine_reg_query "$SETTINGS" PdfReadCmd)"
wt_expect_eq "diag: PdfPrintCmd" "$PRINT_CMD" "$(wine_reg_query "$SETTINGS" PdfPrintCmd)"
wt_expect_eq "diag: PdfPrintToCmd" "$PRINTTO_CMD" "$(wine_reg_query "$SETTINGS" PdfPrintToCmd)"

# From here on veltrum is the user's choice.
wine_reg_add "$CHOICE" Progid REG_SZ veltrum.pdfdoc

# --- "print" through the shell, as a program that prints a PDF does -----------
: >"$LOG"
wine_run_boxes "$BOXES" "$WIN64_BIN/veltrum_shellcheck.exe" verb print "$DOC"
wt_expect_eq "shell print: started" 0 $?
wait_reader_ends 1 || wt_fail "shell print: the reader did not run"
wt_expect_eq "shell print: message boxes" "" "$(cat "$BOXES")"
wt_expect_eq "shell print: the reader's print command" "\"$READER\" \"$DOC\" print" "$(field cmdline)"
wt_expect_eq "shell print: the document was there" 1 "$(field exists)"
cmp -s "$DOCS/x.pdf" "$WT/x.orig" || wt_fail "shell print: the document changed"
[ -e "$DOCS/x_NoImg.pdf" ] && wt_fail "shell print: an output was written"

# --- "printto", run as Explorer runs it (printer, driver, port) ---------------
: >"$LOG"
command=$(verb_command printto)
command=${command//%1/$DOC}
command=${command//%2/Office Printer 2}
command=${command//%3/winspool}
command=${command//%4/NE01:}
run_as_explorer "$command"
wait_reader_ends 1 || wt_fail "printto: the reader did not run"
wt_expect_eq "printto: message boxes" "" "$(cat "$BOXES")"
wt_expect_eq "printto: the reader's printto command" \
    "\"$READER\" \"$DOC\" printto \"Office Printer 2\" \"winspool\" \"NE01:\"" "$(field cmdline)"

# --- "Print no-images version": the temporary output is printed, then deleted -
: >"$LOG"
VELTRUM_TESTREADER_MODE=hold VELTRUM_TESTREADER_SLEEP=1500 run_as_explorer "$(filled veltrum_print)"
wt_expect_eq "print no-images: message boxes" "" "$(cat "$BOXES")"
printed=$(field arg)
case "$printed" in
    *'\veltrum-open-'*'\x_NoImg.pdf') ;;
    *) wt_fail "print no-images: the reader printed [$printed], not the temporary output" ;;
esac
wt_expect_eq "print no-images: the reader's print command" "\"$READER\" \"$printed\" print" "$(field cmdline)"
wt_expect_eq "print no-images: the output was there for the reader" 1 "$(field exists)"
size=$(field open | cut -f2)
[ "${size:-0}" -gt "$(stat -c %s "$DOCS/x.pdf")" ] ||
    wt_fail "print no-images: the printed file ($size bytes) is not the no-images version"
wt_expect_eq "print no-images: veltrum waited for the reader" 1 "$(field end | cut -f2)"
wt_expect_eq "print no-images: nothing left in the temporary folder" "" "$(run_folders)"
[ -e "$DOCS/x_NoImg.pdf" ] && wt_fail "print no-images: an output beside the document"

# --- a reader without print commands: a warning that names it ------------------
wine_reg_delete "$CLASSES\\Veltrum.TestReader\\shell\\print"
wine_reg_delete "$CLASSES\\Veltrum.TestReader\\shell\\printto"
wine_reg_add "$CHOICE" Progid REG_SZ Veltrum.TestReader
wine_run "$VELTRUM" /diag
wt_expect_eq "no print verb: PdfPrintCmd emptied" "" "$(wine_reg_query "$SETTINGS" PdfPrintCmd)"
wine_reg_add "$CHOICE" Progid REG_SZ veltrum.pdfdoc
: >"$LOG"
run_as_explorer "$(filled print)"
wt_expect_eq "no print verb: message" "Veltrum	Your PDF reader \"veltrum_testreader.exe\" has no registered print command, so Veltrum cannot print with it. Open the document and print it from the reader." "$(cat "$BOXES")"
run_as_explorer "$(filled veltrum_print)"
wt_expect_eq "no print verb, no-images version: message" "Veltrum	Your PDF reader \"veltrum_testreader.exe\" has no registered print command, so Veltrum cannot print with it. Open the document and print it from the reader." "$(cat "$BOXES")"
wt_expect_eq "no print verb: nothing started" "" "$(cat "$LOG")"
wt_expect_eq "no print verb: nothing left in the temporary folder" "" "$(run_folders)"

# --- 16 documents of one folder at once, one veltrum each ----------------------
# Explorer keeps the verbs for more than 15 files (MultiSelectModel "Player")
# and starts them together. The stress test's rules: each input unchanged,
# each output the input followed by its update and accepted by qpdf, no
# temporary file left; every no-images print gets its own temporary output,
# and all of them are gone at the end.
wine_reg_add "$CLASSES\\Veltrum.TestReader\\shell\\print\\command" '' REG_SZ "$PRINT_CMD"
wine_reg_add "$CHOICE" Progid REG_SZ Veltrum.TestReader
wine_run "$VELTRUM" /diag
wine_reg_add "$CHOICE" Progid REG_SZ veltrum.pdfdoc
MANY="$WT/many files"
mkdir -p "$MANY"
for i in $(seq -w 1 16); do
    python3 "$VELTRUM_SOURCE_DIR/tests/sample_pdf.py" "$MANY/doc $i.pdf"
    printf '%% copy %s\n' "$i" >>"$MANY/doc $i.pdf"  # each input differs
done
(cd "$MANY" && sha256sum ./*.pdf) >"$WT/many.sums"
create=$(verb_command veltrum_create)
print=$(verb_command veltrum_print)
: >"$LOG"
pids=()
for f in "$MANY"/*.pdf; do
    doc=$(winpath "$f")
    printf '@%s\r\n' "${create//%1/$doc}" >"$f.create.bat"
    printf '@%s\r\n' "${print//%1/$doc}" >"$f.print.bat"
    timeout -k 5 180 "$WINE64" cmd /c "$(winpath "$f.create.bat")" </dev/null >/dev/null 2>&1 &
    pids+=($!)
    VELTRUM_TESTREADER_MODE=peek timeout -k 5 180 "$WINE64" cmd /c "$(winpath "$f.print.bat")" </dev/null >/dev/null 2>&1 &
    pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || wt_fail "many files: a run ended with status $?"; done
rm -f "$MANY"/*.bat
(cd "$MANY" && sha256sum -c --quiet "$WT/many.sums") || wt_fail "many files: an input changed"
for f in "$MANY"/doc\ ??.pdf; do
    out=${f%.pdf}_NoImg.pdf
    if [ ! -f "$out" ]; then
        wt_fail "many files: no output for $(basename "$f")"
        continue
    fi
    cmp -s "$f" <(head -c "$(stat -c %s "$f")" "$out") || wt_fail "many files: $(basename "$out") does not begin with its input"
    qpdf --check "$out" >/dev/null 2>&1 || wt_fail "many files: qpdf rejects $(basename "$out")"
done
left=$(cd "$MANY" && ls | grep -v '^doc [0-9][0-9]\(_NoImg\)\?\.pdf$')
wt_expect_eq "many files: nothing else in the folder" "" "$left"
wait_reader_ends 16 || wt_fail "many files: not every print reached the reader"
wt_expect_eq "many files: prints" 16 "$(field arg | sort -u | wc -l)"
wt_expect_eq "many files: each print had its output" "" "$(field exists | grep -v '^1$')"
for i in $(seq 50); do [ -z "$(run_folders)" ] && break; sleep 0.2; done
wt_expect_eq "many files: nothing left in the temporary folder" "" "$(run_folders)"

wt_done
