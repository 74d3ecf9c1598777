#!/bin/bash
# A double-click never ends in a dead end, under Wine with a stand-in reader:
# a document that cannot be converted is offered in its original form when the
# user only wanted to look at it (Yes opens it, No does nothing), one that
# only a password opens first without its pictures (Yes converts it as the
# nothing mode does, No goes on to the original), while runs that write a file
# keep the plain refusal; a "Create" run that finds its
# earlier output asks whether to replace it; a document with a long name is
# opened by a reader limited to classic paths; veltrum.exe started by hand (no
# arguments, "/?", a dropped document) answers instead of doing nothing.
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
wine_need_exe veltrum_testreader.exe
command -v qpdf >/dev/null 2>&1 || wine_skip "qpdf is not installed"

VELTRUM=$WIN64_BIN/veltrum.exe
READER=$(winpath "$WIN64_BIN/veltrum_testreader.exe")
LOG=$WT/reader.log
BOXES=$WT/boxes.txt
export VELTRUM_TESTREADER_LOG
VELTRUM_TESTREADER_LOG=$(winpath "$LOG")
CLASS=Veltrum.TestReader

reg_apply() {
    { printf 'REGEDIT4\n\n'; cat; } >"$WT/apply.reg"
    timeout -k 5 60 "$WINE64" regedit /S "$(winpath "$WT/apply.reg")" </dev/null >/dev/null 2>&1 ||
        wt_fail "regedit could not import: $(cat "$WT/apply.reg")"
}
regstr() {
    local s=${1//\\/\\\\}
    printf '"%s"' "${s//\"/\\\"}"
}
field() { sed -n "s/^$1	//p" "$LOG"; }
# Waits (bounded) for the reader that veltrum started without waiting.
wait_reader_end() {
    local i
    for i in $(seq 100); do
        grep -q '^end	' "$LOG" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# The stand-in reader as the user's choice (its class where Wine's HKCR shows it).
{
    printf '[HKEY_LOCAL_MACHINE\\Software\\Classes\\%s\\shell\\open\\command]\n@=%s\n\n' "$CLASS" \
        "$(regstr "\"$READER\" \"%1\"")"
    printf '[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.pdf\\UserChoice]\n'
    printf '"Progid"=%s\n\n' "$(regstr "$CLASS")"
} | reg_apply

DOCS=$WT/docs
mkdir -p "$DOCS"
python3 "$(dirname "${BASH_SOURCE[0]}")/../sample_pdf.py" "$DOCS/plain.pdf"
qpdf --encrypt secret owner 256 -- "$DOCS/plain.pdf" "$DOCS/locked.pdf" || wt_fail "qpdf could not encrypt"
printf '\377\330\377\340\000\020JFIF\000\001\001\000\000\001\000\001\000\000\377\331' >"$DOCS/photo.pdf"
# A header and one object, no cross-reference section and no trailer.
printf '%%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n' >"$DOCS/damaged.pdf"
# 2 GiB, sparse: nothing of it is ever read.
printf '%%PDF-1.4\n' >"$DOCS/huge.pdf"
truncate -s 2G "$DOCS/huge.pdf"

# The refusal of a document that only a password opens, naming it.
locked() { printf 'Veltrum cannot handle the file "%s", because a password is needed to open it.' "$1"; }
QUESTION='\n\nOpen the original instead?'
WITHOUT_PICTURES='\n\nOpen it without pictures? The reader will ask for the password.'

# --- viewing a locked document: without its pictures, else the original -----
input=$(winpath "$DOCS/locked.pdf")
before=$(md5sum <"$DOCS/locked.pdf")
# Yes (Return) converts it as the nothing mode does: the reader gets the
# no-images version, the input's bytes with the pictures renamed. The reader
# hands it to a copy of itself that holds it a second, as many readers do.
: >"$LOG"
rm -f "$WT/shown.pdf"
VELTRUM_TESTREADER_MODE=handover VELTRUM_TESTREADER_SLEEP=1000 VELTRUM_TESTREADER_COPY=$(winpath "$WT/shown.pdf") \
    wine_run_boxes "$BOXES" "$VELTRUM" /in "$input" /tempexec
wt_expect_eq "locked view: exit code" 0 $?
wt_expect_eq "locked view: the question" "Veltrum	$(locked "$input")$WITHOUT_PICTURES" "$(cat "$BOXES")"
wait_reader_end || wt_fail "locked view, Yes: no reader ended"
[[ "$(field arg | head -n 1)" == *'\locked_NoImg.pdf' ]] ||
    wt_fail "locked view, Yes: the reader got [$(field arg)], not the no-images version"
if [ -f "$WT/shown.pdf" ]; then
    wt_expect_eq "locked view, Yes: the length kept" "$(stat -c %s "$DOCS/locked.pdf")" "$(stat -c %s "$WT/shown.pdf")"
    renamed=$(cmp -l "$DOCS/locked.pdf" "$WT/shown.pdf" | wc -l)
    [ "$renamed" -gt 0 ] || wt_fail "locked view, Yes: nothing was renamed"
    grep -aq '/Subtype */Image' "$WT/shown.pdf" && wt_fail "locked view, Yes: a picture kept its name"
    grep -aq '/Subtype */NoImg' "$WT/shown.pdf" || wt_fail "locked view, Yes: no picture renamed NoImg"
else
    wt_fail "locked view, Yes: the reader could not copy what it got"
fi
# No, then Yes: the original, as for any other refusal.
: >"$LOG"
WINE_BOX_KEYS="n Return" wine_run_boxes "$BOXES" "$VELTRUM" /in "$input" /tempexec
wt_expect_eq "locked view, No then Yes: two questions" \
    "Veltrum	$(locked "$input")$WITHOUT_PICTURES
Veltrum	$(locked "$input")$QUESTION" "$(cat "$BOXES")"
wait_reader_end || wt_fail "locked view, No then Yes: no reader ended"
wt_expect_eq "locked view, No then Yes: the reader got the original" "$input" "$(field arg)"
# No to both: nothing.
: >"$LOG"
WINE_BOX_KEYS="n n" wine_run_boxes "$BOXES" "$VELTRUM" /in "$input" /tempexec
wt_expect_eq "locked view, No twice: two boxes" 2 "$(wc -l <"$BOXES")"
sleep 1
wt_expect_eq "locked view, No twice: nothing started" "" "$(cat "$LOG")"
wt_expect_eq "locked: input unchanged" "$before" "$(md5sum <"$DOCS/locked.pdf")"

# --- viewing: each refusal offers the original ------------------------------
for doc in photo damaged huge; do
    input=$(winpath "$DOCS/$doc.pdf")
    before=$(md5sum <"$DOCS/$doc.pdf")
    # Yes (Return) opens the original in the reader, as /redirect does.
    : >"$LOG"
    wine_run_boxes "$BOXES" "$VELTRUM" /in "$input" /tempexec
    wt_expect_eq "$doc view: exit code" 0 $?
    text=$(cut -f2 "$BOXES")
    wt_expect_eq "$doc view: one box" 1 "$(wc -l <"$BOXES")"
    case "$text" in *"$QUESTION") ;; *) wt_fail "$doc view: no question at the end of [$text]" ;; esac
    case "$text" in *"$input"*) ;; *) wt_fail "$doc view: the box does not name the file: [$text]" ;; esac
    wait_reader_end || wt_fail "$doc view, Yes: no reader ended"
    wt_expect_eq "$doc view, Yes: the reader got the original" "$input" "$(field arg)"
    # No writes nothing and starts nothing.
    : >"$LOG"
    WINE_BOX_KEY=n wine_run_boxes "$BOXES" "$VELTRUM" /in "$input" /tempexec
    wt_expect_eq "$doc view, No: the same box" "$text" "$(cut -f2 "$BOXES")"
    sleep 1
    wt_expect_eq "$doc view, No: nothing started" "" "$(cat "$LOG")"
    wt_expect_eq "$doc: input unchanged" "$before" "$(md5sum <"$DOCS/$doc.pdf")"
done
ls "$DOCS" | grep -q NoImg && wt_fail "refusals: an output was written: $(ls "$DOCS")"

# --- runs that write a file keep the plain refusal ----------------------------
input=$(winpath "$DOCS/locked.pdf")
: >"$LOG"
wine_run_boxes "$BOXES" "$VELTRUM" /in "$input"
wt_expect_eq "locked create: plain refusal" "Veltrum	$(locked "$input")" "$(cat "$BOXES")"
wine_run_boxes "$BOXES" "$VELTRUM" /in "$input" /out "$(winpath "$DOCS/out.pdf")"
wt_expect_eq "locked /out: plain refusal" "Veltrum	$(locked "$input")" "$(cat "$BOXES")"
wt_expect_eq "plain refusals: nothing started" "" "$(cat "$LOG")"

# --- "Create no-images version" finds its earlier output ----------------------
input=$(winpath "$DOCS/plain.pdf")
target=$DOCS/plain_NoImg.pdf
wine_run_boxes "$BOXES" "$VELTRUM" /in "$input"
wt_expect_eq "create: first run quiet" "" "$(cat "$BOXES")"
cp "$target" "$WT/made.pdf"
printf 'made before' >"$target"
WINE_BOX_KEY=n wine_run_boxes "$BOXES" "$VELTRUM" /in "$input"
wt_expect_eq "create again: the question" \
    "Veltrum	Target output file already exists\\n\\n$(winpath "$target")\\n\\nReplace it?" "$(cat "$BOXES")"
wt_expect_eq "create again, No: nothing written" "made before" "$(cat "$target")"
wine_run_boxes "$BOXES" "$VELTRUM" /in "$input"
cmp -s "$target" "$WT/made.pdf" || wt_fail "create again, Yes: the output was not written over"
printf 'keep me' >"$DOCS/named.pdf"
wine_run_boxes "$BOXES" "$VELTRUM" /in "$input" /out "$(winpath "$DOCS/named.pdf")"
wt_expect_eq "/out without /overwrite: the plain refusal" "Veltrum	Target output file already exists" "$(cat "$BOXES")"
wt_expect_eq "/out without /overwrite: kept" "keep me" "$(cat "$DOCS/named.pdf")"

# --- a long document name, opened by a reader limited to classic paths ------
LONG_NAME=$(printf 'n%.0s' $(seq 246)).pdf
cp "$DOCS/plain.pdf" "$DOCS/$LONG_NAME"
: >"$LOG"
VELTRUM_TESTREADER_CLASSIC=1 VELTRUM_TESTREADER_MODE=hold VELTRUM_TESTREADER_SLEEP=500 \
    wine_run_boxes "$BOXES" "$VELTRUM" /in "$(winpath "$DOCS/$LONG_NAME")" /tempexec
wt_expect_eq "long name: message boxes" "" "$(cat "$BOXES")"
shown=$(field arg)
[ "${#shown}" -le 259 ] || wt_fail "long name: the copy's path has ${#shown} characters: $shown"
[[ "$shown" == *'~_NoImg.pdf' ]] || wt_fail "long name: the shortened name does not end in ~_NoImg.pdf: $shown"
case "$(field open | cut -f2)" in -1 | "") wt_fail "long name: the classic reader could not open $shown" ;; esac

# --- the program started by hand ---------------------------------------------
wine_run_boxes "$BOXES" "$VELTRUM"
wt_expect_eq "no arguments: exit code" 0 $?
# Wine's trace shortens long texts: the beginning tells the box (the unit
# tests read the rest).
case "$(cat "$BOXES")" in
"Veltrum	Veltrum shows PDF documents without their pictures"*"right-click a PDF file"*) ;;
*) wt_fail "no arguments: box [$(cat "$BOXES")]" ;;
esac
wine_run_boxes "$BOXES" "$VELTRUM" '/?'
case "$(cat "$BOXES")" in "Veltrum	veltrum /in document.pdf "*) ;; *) wt_fail "/?: box [$(cat "$BOXES")]" ;; esac
# A document dropped on the program is viewed without its pictures.
: >"$LOG"
wine_run_boxes "$BOXES" "$VELTRUM" "$input"
wt_expect_eq "dropped: message boxes" "" "$(cat "$BOXES")"
[[ "$(field arg)" == *'\plain_NoImg.pdf' ]] || wt_fail "dropped: the reader got [$(field arg)], not the no-images version"
wt_expect_eq "dropped: the output existed when the reader started" 1 "$(field exists)"
# Other arguments stay silent.
wine_run_boxes "$BOXES" "$VELTRUM" /bogus
wt_expect_eq "unknown argument: silent" "" "$(cat "$BOXES")"

wt_done
