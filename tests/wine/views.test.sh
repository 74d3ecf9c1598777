# veltrum.exe (x86_64) under wine64 reading the document through small views
# of the mapped file, as the 32-bit program does with a document too large for
# one view (VELTRUM_VIEW_SIZE forces the view size). Its outputs must equal
# those of a run that maps the document whole, in both modes and for both
# cross-reference styles, and the input given as its own target is replaced
# once it is no longer mapped. The small copy (/compact), assembled from
# ranges of the mapped input, is the same through views and whole too.
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

VELTRUM="$WIN64_BIN/veltrum.exe"
BOXES="$WT/boxes.txt"

run_veltrum() {
    local what=$1 status
    shift
    wine_run_boxes "$BOXES" "$VELTRUM" "$@"
    status=$?
    wt_expect_eq "$what: exit code" 0 "$status"
    wt_expect_eq "$what: message boxes" "" "$(cat "$BOXES")"
}

for xref in table stream; do
    doc="$WT/doc-$xref.pdf"
    # Some 15 views of 64 KiB, images on both sides of their edges.
    python3 "$VELTRUM_SOURCE_DIR/bench/make_big_pdf.py" "$doc" --xref "$xref" --megabytes 1 >/dev/null
    cp "$doc" "$WT/original-$xref.pdf"
    for mode in graybox none; do
        opts=()
        [ "$mode" = none ] && opts=(/noother)
        whole="$WT/whole-$xref-$mode.pdf"
        views="$WT/views-$xref-$mode.pdf"
        run_veltrum "$xref $mode, whole" /in "$(winpath "$doc")" /out "$(winpath "$whole")" "${opts[@]}"
        VELTRUM_VIEW_SIZE=65536 run_veltrum "$xref $mode, views" /in "$(winpath "$doc")" \
            /out "$(winpath "$views")" "${opts[@]}"
        if [ ! -f "$whole" ] || [ ! -f "$views" ]; then
            wt_fail "$xref $mode: no output"
            continue
        fi
        cmp -s "$whole" "$views" || wt_fail "$xref $mode: the outputs through views and whole differ"
        if [ "$mode" = none ]; then
            wt_expect_eq "$xref none: output length" "$(stat -c %s "$doc")" "$(stat -c %s "$views")"
            cmp -s "$doc" "$views" && wt_fail "$xref none: nothing was renamed"
        fi
        if command -v qpdf >/dev/null; then
            qpdf --check "$views" >/dev/null 2>&1
            status=$?
            [ "$status" = 0 ] || [ "$status" = 3 ] || wt_fail "$xref $mode: qpdf --check finds errors"
        fi
    done
    for mode in graybox none; do
        opts=(/compact)
        [ "$mode" = none ] && opts+=(/noother)
        whole="$WT/compact-whole-$xref-$mode.pdf"
        views="$WT/compact-views-$xref-$mode.pdf"
        run_veltrum "$xref $mode compact, whole" /in "$(winpath "$doc")" /out "$(winpath "$whole")" "${opts[@]}"
        VELTRUM_VIEW_SIZE=65536 run_veltrum "$xref $mode compact, views" /in "$(winpath "$doc")" \
            /out "$(winpath "$views")" "${opts[@]}"
        if [ ! -f "$whole" ] || [ ! -f "$views" ]; then
            wt_fail "$xref $mode compact: no output"
            continue
        fi
        cmp -s "$whole" "$views" || wt_fail "$xref $mode compact: the outputs through views and whole differ"
        [ "$(stat -c %s "$views")" -lt "$(stat -c %s "$doc")" ] || wt_fail "$xref $mode compact: not smaller"
        if command -v qpdf >/dev/null; then
            qpdf --check "$views" >/dev/null 2>&1 || wt_fail "$xref $mode compact: qpdf --check finds errors"
        fi
    done
    cmp -s "$doc" "$WT/original-$xref.pdf" || wt_fail "$xref: the input changed"

    # The input as its own target: mapped, then replaced by its own bytes plus
    # the update.
    VELTRUM_VIEW_SIZE=65536 run_veltrum "$xref: input as target" /in "$(winpath "$doc")" \
        /out "$(winpath "$doc")" /overwrite
    cmp -s "$doc" "$WT/whole-$xref-graybox.pdf" || wt_fail "$xref: the input was not replaced by its output"
done

leftovers=$(find "$WT" -maxdepth 1 -name '*veltrum-*.tmp' | wc -l)
wt_expect_eq "temporary files left" 0 "$leftovers"

wt_done
