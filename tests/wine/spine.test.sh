# veltrum.exe (x86_64) under wine64, on Wine's real registry: output naming
# beside the input, the refusal of an existing target, the file error in the
# exception box, and "ReplaceObject" read from HKCU. Exit code 0 every time.
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

VELTRUM="$WIN64_BIN/veltrum.exe"
SETTINGS='HKCU\Software\Quorrel Software\veltrum'
BOXES="$WT/boxes.txt"

# A one-page document with one image, offsets computed.
make_pdf() { python3 "$(dirname "${BASH_SOURCE[0]}")/../sample_pdf.py" "$1"; }

size_of() { stat -c %s "$1"; }

# Runs veltrum with ARGS, collects its message boxes and checks exit code 0.
run_veltrum() {
    local what=$1 status
    shift
    wine_run_boxes "$BOXES" "$VELTRUM" "$@"
    status=$?
    wt_expect_eq "$what: exit code" 0 "$status"
    if [ "$status" != 0 ]; then sed 's/^/  | /' "$WINE_LOG" >&2; fi
}

expect_no_box() { wt_expect_eq "$1: message boxes" "" "$(cat "$BOXES")"; }

DOCS="$WT/my docs"   # a blank in the folder: the path must arrive whole
mkdir -p "$DOCS"
make_pdf "$DOCS/report.pdf"
IN=$(winpath "$DOCS/report.pdf")
OUT="$DOCS/report_NoImg.pdf"
cp "$DOCS/report.pdf" "$WT/original.pdf"

# --- output beside the input, then the refusal of an existing target --------

run_veltrum "first run" /in "$IN"
expect_no_box "first run"
if [ -f "$OUT" ]; then
    [ "$(size_of "$OUT")" -gt "$(size_of "$WT/original.pdf")" ] || wt_fail "first run: no update appended"
    cmp -s -n "$(size_of "$WT/original.pdf")" "$OUT" "$WT/original.pdf" ||
        wt_fail "first run: the output does not start with the input's bytes"
    cp "$OUT" "$WT/graybox.pdf"
else
    wt_fail "first run: $OUT was not written"
    : >"$WT/graybox.pdf"
fi
cmp -s "$DOCS/report.pdf" "$WT/original.pdf" || wt_fail "first run: the input changed"

printf 'left by an earlier run\n' >"$OUT"
cp "$OUT" "$WT/existing.pdf"
# The run asks whether to replace its earlier output; No keeps it.
WINE_BOX_KEY=n run_veltrum "second run" /in "$IN"
wt_expect_eq "second run: box" "$(printf 'Veltrum\tTarget output file already exists\\n\\n%s\\n\\nReplace it?' "$(winpath "$OUT")")" \
    "$(cat "$BOXES")"
cmp -s "$OUT" "$WT/existing.pdf" || wt_fail "second run: the existing output was changed"

run_veltrum "/overwrite" /in "$IN" /overwrite
expect_no_box "/overwrite"
cmp -s "$OUT" "$WT/graybox.pdf" || wt_fail "/overwrite: the existing output was not replaced"

# No temporary file of the save may stay beside the output.
leftovers=$(find "$DOCS" -name '*.tmp' | wc -l)
wt_expect_eq "temporary files left beside the output" 0 "$leftovers"

# --- a missing input: the file error in the exception box ---------------------

MISSING=$(winpath "$DOCS/missing.pdf")
run_veltrum "missing input" /in "$MISSING"
box=$(cat "$BOXES")
case "$box" in
    "Veltrum	Cannot open file \"$MISSING\". "?*.) ;;
    *) wt_fail "missing input: box [$box], expected the open error for $MISSING with a reason and a full stop" ;;
esac
[ ! -e "$DOCS/missing_NoImg.pdf" ] || wt_fail "missing input: an output was written"

# An output that cannot be created: the create error names the output.
NOWHERE=$(winpath "$WT/no folder")'\out.pdf'
run_veltrum "output folder missing" /in "$IN" /out "$NOWHERE"
box=$(cat "$BOXES")
case "$box" in
    *"Success."|*"completed successfully.") wt_fail "output folder missing: the reason was lost: [$box]" ;;
    "Veltrum	Cannot create file \"$NOWHERE\". "?*.) ;;
    *) wt_fail "output folder missing: box [$box], expected the create error for $NOWHERE" ;;
esac
[ -z "$(find "$DOCS" "$WT" -maxdepth 1 -name '*.tmp')" ] || wt_fail "output folder missing: a temporary file was left"

# --- "ReplaceObject" from HKCU --------------------------------------------------
# type | stored text | expected output: "same-length" (images renamed in place),
# "graybox" (equal to the default run's), "tgraybox" (longer, not the gray box),
# or "box:TEXT" (the exception box, no output).
while IFS='|' read -r type text expect; do
    wine_reg_delete "$SETTINGS" 2>/dev/null
    wine_reg_add "$SETTINGS" ReplaceObject "$type" "$text" || wt_fail "reg add $type [$text]"
    rm -f "$OUT"
    run_veltrum "ReplaceObject $type [$text]" /in "$IN"
    case "$expect" in
        box:*)
            wt_expect_eq "ReplaceObject $type [$text]: box" "$(printf 'Veltrum\t%s' "${expect#box:}")" "$(cat "$BOXES")"
            [ ! -e "$OUT" ] || wt_fail "ReplaceObject $type [$text]: an output was written"
            continue ;;
    esac
    expect_no_box "ReplaceObject $type [$text]"
    if [ ! -f "$OUT" ]; then
        wt_fail "ReplaceObject $type [$text]: no output"
        continue
    fi
    case "$expect" in
        same-length)
            wt_expect_eq "ReplaceObject $type [$text]: length" "$(size_of "$WT/original.pdf")" "$(size_of "$OUT")"
            grep -q '/Subtype /NoImg' "$OUT" || wt_fail "ReplaceObject $type [$text]: image not renamed"
            ;;
        graybox)
            cmp -s "$OUT" "$WT/graybox.pdf" || wt_fail "ReplaceObject $type [$text]: not the gray box output"
            ;;
        tgraybox)
            [ "$(size_of "$OUT")" -gt "$(size_of "$WT/original.pdf")" ] || wt_fail "ReplaceObject $type [$text]: no update"
            cmp -s "$OUT" "$WT/graybox.pdf" && wt_fail "ReplaceObject $type [$text]: output equals the gray box one"
            ;;
    esac
done <<'CASES'
REG_SZ|none|same-length
REG_EXPAND_SZ|none|same-length
REG_SZ|tgraybox|tgraybox
REG_SZ|TGRAYBOX|graybox
REG_SZ|graybox|graybox
REG_SZ||graybox
REG_DWORD|1|box:Invalid data type for 'ReplaceObject'.
CASES

wt_done
