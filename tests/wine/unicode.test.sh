#!/bin/bash
# Documents and folders whose names the system code page cannot hold
# (Cyrillic, CJK, emoji), through every way a document reaches veltrum:
# a direct run (output beside the input), each verb of the file type run the
# way Explorer runs it (ShellExecuteEx with the verb), "Open no-images version"
# (through a temporary folder with such a name) and "Open original" handing
# the document to a stand-in reader that records what it received, and a
# refusal whose message names the file. One row of
# CASES per script; every check runs for every row.
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
wine_need_exe veltrum_shellcheck.exe
for tool in python3 qpdf; do
    command -v "$tool" >/dev/null 2>&1 || wine_skip "$tool is not installed"
done
# Wine takes the arguments it is given on Linux in the locale's encoding.
locale -a 2>/dev/null | grep -qix 'c.utf-\?8' || wine_skip "no C.UTF-8 locale"
export LC_ALL=C.UTF-8

VELTRUM=$WIN64_BIN/veltrum.exe
CHECK=$WIN64_BIN/veltrum_shellcheck.exe
BOXES=$WT/boxes.txt
READER_LOG=$WT/reader.log
export VELTRUM_SHELLCHECK_LOG
VELTRUM_SHELLCHECK_LOG=$(winpath "$READER_LOG")

# folder | document: one row per script.
CASES=(
    'Папка отчётов|Отчёт 2024.pdf'
    '資料 フォルダ|報告書.pdf'
    '📁 notes|📄 notes.pdf'
)

# --- the installation's part, and another reader as the user's choice ---------
CLASSES='HKLM\Software\Classes'
EXE=$(winpath "$VELTRUM")
for verb in 'veltrum_main|/in "%1" /tempexec' 'veltrum_redirect|/in "%1" /redirect' 'veltrum_create|/in "%1" '; do
    wine_reg_add "$CLASSES\\veltrum.pdfdoc\\shell\\${verb%%|*}\\command" '' REG_SZ "\"$EXE\" ${verb#*|}"
done
# Explorer finds the verbs through the type of ".pdf"; veltrum finds the
# reader through the user's choice.
wine_reg_add "$CLASSES\\.pdf" '' REG_SZ veltrum.pdfdoc
# The reader is installed in a folder with such a name as well: its command
# goes from the registry to the settings key and to CreateProcess.
READER="$WT/Программы 程序/reader.exe"
mkdir -p "$(dirname "$READER")"
cp "$CHECK" "$READER"
wine_reg_add "$CLASSES\\Veltrum.ShellCheck\\shell\\open\\command" '' REG_SZ "\"$(winpath "$READER")\" read \"%1\""
wine_reg_add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\.pdf\UserChoice' Progid REG_SZ \
    Veltrum.ShellCheck

# The temporary folder has such a name too, as it has for a user whose
# profile folder is named in Cyrillic.
TEMP_DIR="$WT/Временные файлы"
mkdir -p "$TEMP_DIR"
WIN_TEMP=$(winpath "$TEMP_DIR")
wine_reg_add 'HKCU\Environment' TEMP REG_SZ "$WIN_TEMP"
wine_reg_add 'HKCU\Environment' TMP REG_SZ "$WIN_TEMP"

# --- helpers --------------------------------------------------------------------

make_pdf() { python3 "$(dirname "${BASH_SOURCE[0]}")/../sample_pdf.py" "$1"; }

# The texts of the message boxes of the last run, one a line, read from Wine's
# trace, where the wide text of a box shows its non-ASCII characters as \HHHH
# (UTF-16 code units, hexadecimal) and its backslashes doubled.
box_texts() {
    grep -a 'trace:msgbox:MSGBOX_OnInit L"' "$WINE_LOG" | python3 -c '
import re, sys
for line in sys.stdin:
    raw = line.split("MSGBOX_OnInit L\"", 1)[1].rstrip().removesuffix("\"")
    units = []
    for m in re.finditer(r"\\([0-9a-fA-F]{4})|\\(.)|(.)", raw, re.S):
        if m.group(1):
            units.append(int(m.group(1), 16))
        elif m.group(2):
            units.append(ord({"n": "\n", "r": "\r", "t": "\t"}.get(m.group(2), m.group(2))))
        else:
            units.extend(memoryview(m.group(3).encode("utf-16-le")).cast("H"))
    data = b"".join(u.to_bytes(2, "little") for u in units)
    print(data.decode("utf-16-le", "surrogatepass").replace("\n", "\\n"))
'
}

# run WHAT PROGRAM ARGS...: runs a program to its end, dismissing its boxes;
# fails on a non-zero exit code or any box.
run() {
    local what=$1 status
    shift
    : >"$READER_LOG"
    wine_run_boxes "$BOXES" "$@"
    status=$?
    wt_expect_eq "$what: exit code" 0 "$status"
    wt_expect_eq "$what: message boxes" "" "$(box_texts)"
}

reader_field() { sed -n "s/^$1	//p" "$READER_LOG" | head -n 1; }

# A good no-images version: a PDF that qpdf accepts, with the input's bytes first.
expect_output() {
    local what=$1 out=$2 doc=$3
    if [ ! -f "$out" ]; then
        wt_fail "$what: no $(basename "$out") beside the document"
        return
    fi
    qpdf --check "$out" >/dev/null 2>&1 || wt_fail "$what: qpdf rejects $(basename "$out")"
    cmp -s -n "$(stat -c %s "$doc")" "$out" "$doc" || wt_fail "$what: the output does not begin with the input"
}

# --- every path for every name ------------------------------------------------------

for row in "${CASES[@]}"; do
    folder=$WT/${row%%|*}
    name=${row#*|}
    doc=$folder/$name
    out=$folder/${name%.pdf}_NoImg.pdf
    mkdir -p "$folder"
    make_pdf "$doc"
    cp "$doc" "$WT/original.pdf"
    win_doc=$(winpath "$doc")
    echo "[${SECONDS}s] $name"

    run "$name: direct run" "$VELTRUM" /in "$win_doc"
    expect_output "$name: direct run" "$out" "$doc"
    rm -f "$out"

    run "$name: verb veltrum_create" "$CHECK" verb veltrum_create "$win_doc"
    expect_output "$name: verb veltrum_create" "$out" "$doc"
    rm -f "$out"

    run "$name: verb veltrum_main" "$CHECK" verb veltrum_main "$win_doc"
    got=$(reader_field arg)
    wt_expect_eq "$name: verb veltrum_main: the reader's document" "${name%.pdf}_NoImg.pdf" "${got##*\\}"
    case "$got" in
        "$WIN_TEMP\\"*) ;;
        *) wt_fail "$name: verb veltrum_main: [$got] is not in the temporary folder $WIN_TEMP" ;;
    esac
    wt_expect_eq "$name: verb veltrum_main: the reader could read it" 1 "$(reader_field pdf)"
    [ -e "$out" ] && wt_fail "$name: verb veltrum_main: an output was written beside the document"

    run "$name: verb veltrum_redirect" "$CHECK" verb veltrum_redirect "$win_doc"
    wt_expect_eq "$name: verb veltrum_redirect: the reader's document" "$win_doc" "$(reader_field arg)"
    wt_expect_eq "$name: verb veltrum_redirect: the reader could read it" 1 "$(reader_field pdf)"

    # A refusal names the document as the user knows it.
    missing="$(winpath "$folder")\\gone $name"
    wine_run_boxes "$BOXES" "$VELTRUM" /in "$missing"
    case "$(box_texts)" in
        "Cannot open file \"$missing\". "*) ;;
        *) wt_fail "$name: missing document: box [$(box_texts)]" ;;
    esac

    cmp -s "$doc" "$WT/original.pdf" || wt_fail "$name: the document changed"
    leftovers=$(find "$folder" -mindepth 1 ! -name "$name" | wc -l)
    wt_expect_eq "$name: files left in the folder besides the document" 0 "$leftovers"
done

wt_done
