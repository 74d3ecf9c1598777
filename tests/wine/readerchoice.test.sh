#!/bin/bash
# Which reader veltrum hands documents to, under Wine: a reader registered the
# classic way (the ".pdf" class, no per-user choice) is found; with none, the
# warning says that none is recorded and where to choose one; the
# configuration window names the reader, and its Change button pins one of
# the programs registered for ".pdf" ("PdfReadCmd" with "CustomPdfReadCmd" =
# 1), which "Use the Windows choice" undoes. The window opens centred, its
# default action's box checked and disabled; screenshots go to help/images.
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
wine_need_exe veltrum_config.exe
wine_need_exe veltrum_testreader.exe

VELTRUM=$WIN64_BIN/veltrum.exe
CONFIG=$WIN64_BIN/veltrum_config.exe
TITLE='Veltrum - Configuration'
READER=$(winpath "$WIN64_BIN/veltrum_testreader.exe")
LOG=$WT/reader.log
BOXES=$WT/boxes.txt
export VELTRUM_TESTREADER_LOG
VELTRUM_TESTREADER_LOG=$(winpath "$LOG")
SETTINGS='HKCU\Software\Quorrel Software\veltrum'
MACHINE_PDF='HKLM\Software\Classes\.pdf'
IMAGES=$VELTRUM_SOURCE_DIR/help/images
if [ -d /usr/share/wine/fonts ]; then
    cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null
fi

field() { sed -n "s/^$1	//p" "$LOG"; }
wait_reader_end() {
    local i
    for i in $(seq 100); do
        grep -q '^end	' "$LOG" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}
value() { wine_reg_query "$1" "$2" || echo '(absent)'; }

python3 "$(dirname "${BASH_SOURCE[0]}")/../sample_pdf.py" "$WT/x.pdf"
INPUT=$(winpath "$WT/x.pdf")
CLASSIC_CMD="\"$READER\" \"%1\" classic"
OTHER_CMD="\"$READER\" \"%1\" other"
wine_reg_add 'HKLM\Software\Classes\Veltrum.Classic\shell\open\command' '' REG_SZ "$CLASSIC_CMD"
wine_reg_add 'HKLM\Software\Classes\Veltrum.Other\shell\open\command' '' REG_SZ "$OTHER_CMD"
wine_reg_add_key 'HKLM\SOFTWARE\Classes\veltrum.pdfdoc\shell'
wine_reg_add 'HKLM\SOFTWARE\Classes\veltrum.pdfdoc\shell\veltrum_main\command' '' REG_SZ \
    "\"$(winpath "$VELTRUM")\" /in \"%1\" /tempexec"

# --- a reader registered the classic way, no per-user choice ---------------
wine_reg_add "$MACHINE_PDF" '' REG_SZ Veltrum.Classic
: >"$LOG"
wine_run_boxes "$BOXES" "$VELTRUM" /in "$INPUT" /redirect
wt_expect_eq "classic: message boxes" "" "$(cat "$BOXES")"
wait_reader_end || wt_fail "classic: the reader did not end"
wt_expect_eq "classic: the reader's command" "$CLASSIC_CMD" "$(value "$SETTINGS" PdfReadCmd)"
wt_expect_eq "classic: the reader got the document" "$INPUT" "$(field arg)"

# Our own class as the ".pdf" class leads nowhere: the warning says so.
wine_reg_delete "$SETTINGS"
wine_reg_add "$MACHINE_PDF" '' REG_SZ veltrum.pdfdoc
: >"$LOG"
wine_run_boxes "$BOXES" "$VELTRUM" /in "$INPUT" /redirect
case "$(cat "$BOXES")" in
"Veltrum	Could not deduce command to start PDF reader\n\nNo command of a PDF reader is recorded.\n\nChoose your PDF reader in Veltrum Configuration"*) ;;
*) wt_fail "no reader: box [$(cat "$BOXES")]" ;;
esac
wt_expect_eq "no reader: nothing started" "" "$(cat "$LOG")"

# --- the configuration window ----------------------------------------------
# Starts veltrum_config and waits for its window; sets WIN, W, H, X, Y.
open_config() {
    local i
    WIN=
    wine_start "$CONFIG"
    for i in $(seq 300); do
        WIN=$(xdotool search --onlyvisible --name "^$TITLE\$" 2>/dev/null | head -n 1)
        [ -n "$WIN" ] && break
        kill -0 "$WINE_PID" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$WIN" ] || { wt_fail "the window did not open: $(tail -n 5 "$WINE_LOG")"; return 1; }
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$WIN" | sed -n 's/^\(WIDTH\|HEIGHT\|X\|Y\)=/\1=/p')"
    W=$WIDTH H=$HEIGHT
}
keys() {
    xdotool windowfocus "$WIN" 2>/dev/null
    sleep 0.2
    local k
    for k in "$@"; do
        xdotool key "$k"
        sleep 0.3
    done
}
wait_closed() {
    local i
    for i in $(seq 200); do
        kill -0 "$WINE_PID" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$WINE_PID" 2>/dev/null; then
        wt_fail "$1: the window did not close"
        kill "$WINE_PID" 2>/dev/null
    fi
    wait "$WINE_PID" 2>/dev/null
    WINE_PID=
}
screenshot() {
    mkdir -p "$IMAGES"
    import -window root -crop "${W}x${H}+${X}+${Y}" +repage "$IMAGES/$1"
    echo "screenshot: $IMAGES/$1"
}

# Veltrum the user's choice; no reader known: the window says so.
FILEEXTS='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\.pdf'
wine_reg_add "$FILEEXTS\\UserChoice" Progid REG_SZ veltrum.pdfdoc
wine_reg_add "$MACHINE_PDF\\OpenWithProgids" Veltrum.Other REG_SZ ''
wine_reg_add "$MACHINE_PDF\\OpenWithProgids" veltrum.pdfdoc REG_SZ ''
wine_reg_add 'HKCU\Software\Wine\X11 Driver' Managed REG_SZ N
open_config
# Centred in the 1024 x 768 screen (the work area), within a few pixels.
cx=$((X + W / 2)) cy=$((Y + H / 2))
[ $((cx - 512)) -le 8 ] && [ $((512 - cx)) -le 8 ] || wt_fail "window not centred across: $X + $W"
[ $((cy - 384)) -le 40 ] && [ $((384 - cy)) -le 40 ] || wt_fail "window not centred down: $Y + $H"
screenshot config-no-reader.png
# The focus starts on OK; Tab goes on to Cancel, Help, then from the top:
# Change..., whose menu lists the registered reader first.
keys Tab Tab Tab space Down Return
sleep 0.5
screenshot config-reader-chosen.png
[ "$(value "$SETTINGS" CustomPdfReadCmd)" = 0x1 ] && wt_fail "Change: written before OK"
# Back from Change... through Help and Cancel to OK.
keys shift+Tab shift+Tab shift+Tab space
wait_closed "OK after Change"
wt_expect_eq "Change: the pinned command" "$OTHER_CMD" "$(value "$SETTINGS" PdfReadCmd)"
wt_expect_eq "Change: pinned" 0x1 "$(value "$SETTINGS" CustomPdfReadCmd)"

# The pinned reader opens documents.
: >"$LOG"
wine_run_boxes "$BOXES" "$VELTRUM" /in "$INPUT" /redirect
wt_expect_eq "pinned: message boxes" "" "$(cat "$BOXES")"
wait_reader_end || wt_fail "pinned: the reader did not end"
wt_expect_eq "pinned: the reader's command line" "\"$READER\" \"$INPUT\" other" "$(field cmdline)"

# "Use the Windows choice", the menu's last entry, clears the pin.
open_config
keys Tab Tab Tab space Up Return
sleep 0.5
keys shift+Tab shift+Tab shift+Tab space
wait_closed "OK after the Windows choice"
wt_expect_eq "Windows choice: unpinned" 0x0 "$(value "$SETTINGS" CustomPdfReadCmd)"

# Another reader as the Windows choice: the window shows it, a screenshot for help.
wine_reg_add "$FILEEXTS\UserChoice" Progid REG_SZ Veltrum.Classic
open_config
screenshot config-not-default.png
keys Escape
wait_closed "Esc"
wt_expect_eq "Windows choice: its command stored" "$CLASSIC_CMD" "$(value "$SETTINGS" PdfReadCmd)"
wine_reg_add "$FILEEXTS\UserChoice" Progid REG_SZ veltrum.pdfdoc
open_config
screenshot config-default.png
keys Escape
wait_closed "Esc"

wt_done
