# veltrum.exe (x86_64) under wine64 on documents qpdf encrypts: those that
# open with the empty password (user or owner) come out encrypted as they were
# (the ciphers and digests of Windows' CNG), those that need a password are
# refused.
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

command -v qpdf >/dev/null 2>&1 || wine_skip "qpdf is not installed"
command -v pdfimages >/dev/null 2>&1 || wine_skip "pdfimages (poppler-utils) is not installed"

VELTRUM="$WIN64_BIN/veltrum.exe"
SETTINGS='HKCU\Software\Quorrel Software\veltrum'
BOXES="$WT/boxes.txt"
REFUSAL="because a password is needed to open it."

python3 "$(dirname "${BASH_SOURCE[0]}")/../sample_pdf.py" "$WT/plain.pdf"

# encrypt NAME USER-PASSWORD OBJECT-STREAMS QPDF-KEY-OPTIONS...
# (the owner password is OWNER, "owner" when it is not set)
encrypt() {
    local name=$1 user=$2 streams=$3
    shift 3
    qpdf --allow-weak-crypto --object-streams="$streams" --encrypt "$user" "${OWNER-owner}" "$@" -- \
        "$WT/plain.pdf" "$WT/$name.pdf" || wt_fail "$name: qpdf could not encrypt"
}

# Converts NAME.pdf into NAME-MODE.pdf and judges the output.
convert_open() {
    local name=$1 mode=$2 out="$WT/$1-$2.pdf" status
    wine_reg_add "$SETTINGS" ReplaceObject REG_SZ "$mode"
    wine_run_boxes "$BOXES" "$VELTRUM" /in "$(winpath "$WT/$name.pdf")" /out "$(winpath "$out")"
    status=$?
    wt_expect_eq "$name $mode: exit code" 0 "$status"
    wt_expect_eq "$name $mode: message boxes" "" "$(cat "$BOXES")"
    if [ ! -f "$out" ]; then
        wt_fail "$name $mode: no output"
        return
    fi
    local check
    check=$(qpdf --check "$out" 2>&1)
    case "$check" in
        *"No syntax or stream encoding errors"*) ;;
        *) wt_fail "$name $mode: qpdf --check: $check" ;;
    esac
    case "$check" in *WARNING*) wt_fail "$name $mode: qpdf --check warns: $check" ;; esac
    wt_expect_eq "$name $mode: encryption" "$(qpdf --show-encryption "$WT/$name.pdf")" \
        "$(qpdf --show-encryption "$out")"
    # Every image poppler finds, read without a password, is a 1x1 placeholder.
    local sizes
    sizes=$(pdfimages -list "$out" 2>&1 | awk 'NR > 2 { print $4 "x" $5 }' | sort -u)
    wt_expect_eq "$name $mode: image sizes" "1x1" "$sizes"
}

for variant in "rc4-40 disable 40" "rc4-128 generate 128 --use-aes=n" "aes-128 generate 128 --use-aes=y" \
    "aes-256 disable 256" "aes-256-stream generate 256"; do
    set -- $variant
    name=$1 streams=$2
    shift 2
    encrypt "$name" "" "$streams" "$@"
    convert_open "$name" graybox
    convert_open "$name" tgraybox
done

# An empty owner password opens the document as it opens it for readers,
# whatever the user password (qpdf writes one only when told it is insecure).
OWNER= encrypt owner-empty user generate 256 --allow-insecure
convert_open owner-empty graybox

# A real user password: refused, nothing written.
encrypt locked user generate 256
wine_reg_add "$SETTINGS" ReplaceObject REG_SZ graybox
wine_run_boxes "$BOXES" "$VELTRUM" /in "$(winpath "$WT/locked.pdf")" /out "$(winpath "$WT/locked-out.pdf")"
case "$(cat "$BOXES")" in
    *"locked.pdf\", $REFUSAL"*) ;;
    *) wt_fail "user password: box names the file and refuses: $(cat "$BOXES")" ;;
esac
[ ! -e "$WT/locked-out.pdf" ] || wt_fail "user password: an output was written"

wt_done
