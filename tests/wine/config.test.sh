#!/bin/bash
# veltrum_config under Wine, on the real registry, driven by keys as a user
# would: the window's title, place and client size in both states (veltrum the
# default PDF handler or not, with a screenshot of each in tests/artifacts/)
# and at 150 % scaling, four actions in the right-click panel,
# Esc closes without writing, OK writes exactly the chosen setting and verbs,
# F1 opens the help file, a missing shell key gives "Failed saving settings"
# and keeps the window, and each verb's command, run as Explorer runs it,
# makes veltrum do its action. "Choose as default…" opens the system's
# default-apps page through the shell (a stand-in handler of the ms-settings
# protocol notes which), and the window follows a choice made meanwhile when
# it is active again.
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
wine_need_exe veltrum_config.exe
wine_need_exe veltrum_testreader.exe
wine_need_exe veltrum_shellcheck.exe

CONFIG=$WIN64_BIN/veltrum_config.exe
TITLE='Veltrum - Configuration'
ARTIFACTS=$VELTRUM_SOURCE_DIR/tests/artifacts
mkdir -p "$ARTIFACTS"

SETTINGS='HKCU\Software\Quorrel Software\veltrum'
SHELL_KEY='HKLM\SOFTWARE\Classes\veltrum.pdfdoc\shell'
FILEEXTS='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\.pdf'
READER=$(winpath "$WIN64_BIN/veltrum_testreader.exe")
READ_CMD="\"$READER\" \"%1\""
READER_LOG=$WT/reader.log
export VELTRUM_TESTREADER_LOG
VELTRUM_TESTREADER_LOG=$(winpath "$READER_LOG")
# The verbs start veltrum.exe from the configuration program's own folder.
EXE_DIR=$(winpath "$WIN64_BIN")
verb_command() { printf '"%s\\veltrum.exe" %s' "$EXE_DIR" "$1"; }
MAIN_CMD=$(verb_command '/in "%1" /tempexec')
REDIRECT_CMD=$(verb_command '/in "%1" /redirect')
CREATE_CMD=$(verb_command '/in "%1" ')

# Wine's own Tahoma and Marlett (package fonts-wine), so that the window looks
# as designed; without them Wine falls back to another face.
if [ -d /usr/share/wine/fonts ]; then
    cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null
fi

# The installation's part: the file type's shell key, and another reader that
# is the user's choice for ".pdf" to begin with.
wine_reg_add_key "$SHELL_KEY"
wine_reg_add 'HKLM\Software\Classes\Veltrum.TestReader\shell\open\command' '' REG_SZ "$READ_CMD"
wine_reg_add "$FILEEXTS\\UserChoice" Progid REG_SZ Veltrum.TestReader

# managed Y|N: with Y the X window is the client area alone (its size is the
# client size); with N Wine draws the frame and title bar itself.
managed() { wine_reg_add 'HKCU\Software\Wine\X11 Driver' Managed REG_SZ "$1"; }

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
    if [ -z "$WIN" ]; then
        wt_fail "the window did not open: $(tail -n 5 "$WINE_LOG")"
        return 1
    fi
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$WIN" | sed -n 's/^\(WIDTH\|HEIGHT\|X\|Y\)=/\1=/p')"
    W=$WIDTH H=$HEIGHT
    wt_expect_eq "window title" "$TITLE" "$(xdotool getwindowname "$WIN")"
}

# keys KEY...: typed into the window, one at a time.
keys() {
    xdotool windowfocus "$WIN" 2>/dev/null
    sleep 0.2
    local k
    for k in "$@"; do
        xdotool key "$k"
        sleep 0.15
    done
}

# Waits until the program has ended; fails after 20 s.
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
    import -window root -crop "${W}x${H}+${X}+${Y}" +repage "$ARTIFACTS/$1"
    echo "screenshot: $ARTIFACTS/$1"
}

# value KEY NAME, or "(absent)".
value() { wine_reg_query "$1" "$2" || echo '(absent)'; }

# dump KEY: the key and everything below it in one registry query, a line per
# key (its path below KEY, "." for KEY itself) and per value ("  NAME TYPE
# [DATA]"); "(no key)" when KEY does not exist.
dump() {
    local out
    out=$(timeout -k 5 60 "$WINE64" reg query "$1" /s </dev/null 2>/dev/null | tr -d '\r') || {
        echo '(no key)'
        return
    }
    # The path goes through the environment: awk -v would read its backslashes
    # as escapes.
    DUMP_BASE=${1#*\\} awk '
        BEGIN { base = ENVIRON["DUMP_BASE"] }
        /^HKEY_/ {
            key = $0; sub(/^HKEY_[A-Z_]*\\/, "", key)
            key = tolower(key) == tolower(base) ? "." : substr(key, length(base) + 2)
            print key; next
        }
        /^    / {
            line = substr($0, 5); i = index(line, "    REG_")
            name = substr(line, 1, i - 1); rest = substr(line, i + 4); j = index(rest, "    ")
            if (j) { type = substr(rest, 1, j - 1); data = substr(rest, j + 4) } else { type = rest; data = "" }
            print "  " name " " type " [" data "]"
        }' <<<"$out"
}

# Everything the window may write: the settings key and the shell key.
state() {
    dump "$SETTINGS"
    dump "$SHELL_KEY"
}

# --- not the default handler: title, place, size; Esc writes nothing ---------
managed Y
open_config
# The status panel (49), the default-apps button (30), the PDF reader row (64),
# the action list (47), the replacement list (56), the small-copy box (27),
# the buttons (64).
wt_expect_eq "not default: client size" "387x337" "${W}x${H}"
# The window loaded while another reader was the choice: its command is kept.
wt_expect_eq "not default: PdfReadCmd recorded" "$READ_CMD" "$(value "$SETTINGS" PdfReadCmd)"
before=$(state)
keys Down Tab Tab Down Escape   # change the lists, then Esc
wait_closed "Esc"
wt_expect_eq "Esc: nothing written" "$before" "$(state)"

managed N
open_config
# Centred on the 1024 x 768 screen (its work area), within a few pixels.
cx=$((X + W / 2)) cy=$((Y + H / 2))
[ $((cx - 512)) -le 8 ] && [ $((512 - cx)) -le 8 ] && [ $((cy - 384)) -le 40 ] && [ $((384 - cy)) -le 40 ] ||
    wt_fail "window not centred: $W x $H at $X,$Y"
screenshot config-not-default.png
# Focus starts on OK; Tab: Cancel, Help, then as the eye reads: the
# default-apps button, Change..., DefActCB, ReplaceCB, the small-copy box,
# and OK again.
keys Tab Tab Tab Tab Tab Down Tab Down Down Tab space Tab Return   # Open original, Transparent gray box, small copy, OK
wait_closed "OK (not default)"
wt_expect_eq "OK (not default): written" ".
  CompactOutput REG_SZ [yes]
  PdfReadCmd REG_SZ [$READ_CMD]
  ReplaceObject REG_SZ [tgraybox]
.
  (Default) REG_SZ [veltrum_redirect]
veltrum_redirect
  (Default) REG_SZ [Open original]
  MultiSelectModel REG_SZ [Player]
veltrum_redirect\command
  (Default) REG_SZ [$REDIRECT_CMD]" "$(state)"

# --- Explorer runs a verb's command, "%1" replaced by the document -----------
make_pdf() { python3 "$(dirname "${BASH_SOURCE[0]}")/../sample_pdf.py" "$1"; }
DOCS="$WT/my docs"
mkdir -p "$DOCS"
make_pdf "$DOCS/report.pdf"
cp "$DOCS/report.pdf" "$WT/report.orig"
DOC=$(winpath "$DOCS/report.pdf")

# run_verb VERB: the verb's command line with "%1" filled in, started by
# cmd.exe from a batch file, which hands the line to CreateProcess as it is.
run_verb() {
    local command
    command=$(value "$SHELL_KEY\\$1\\command" '')
    printf '@%s\r\n' "${command//%1/$DOC}" >"$WT/verb.bat"
    : >"$READER_LOG"
    wine_run cmd /c "$(winpath "$WT/verb.bat")"
}
reader_field() { sed -n "s/^$1	//p" "$READER_LOG" | head -n 1; }
wait_reader_end() {
    local i
    for i in $(seq 300); do
        grep -q '^end	' "$READER_LOG" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

run_verb veltrum_redirect
wait_reader_end || wt_fail "verb veltrum_redirect: the reader did not end"
wt_expect_eq "verb veltrum_redirect: the reader got the document" "$DOC" "$(reader_field arg)"
[ -e "$DOCS/report_NoImg.pdf" ] && wt_fail "verb veltrum_redirect: an output was written"

# --- "Choose as default…" opens the system's default-apps page ----------------
# A stand-in handler of the ms-settings protocol (the test reader) notes what
# the shell hands it. Windows 11 opens Veltrum's own page, by the name the
# setup writes under RegisteredApplications.
wine_reg_add 'HKLM\Software\Classes\ms-settings' '' REG_SZ 'URL:ms-settings'
wine_reg_add 'HKLM\Software\Classes\ms-settings' 'URL Protocol' REG_SZ ''
wine_reg_add 'HKLM\Software\Classes\ms-settings\shell\open\command' '' REG_SZ "$READ_CMD"
# Wine 8 has no "win11" setting; without a Version setting it takes the
# version from the NT key, which then names a Windows 11 build.
NT_KEY='HKLM\Software\Microsoft\Windows NT\CurrentVersion'
nt_version=$(wine_reg_query "$NT_KEY" CurrentVersion)
nt_build=$(wine_reg_query "$NT_KEY" CurrentBuildNumber)
# Before Windows 10 the button opens the control panel's "Set Associations":
# the test reader stands in for control.exe (loaded as a native program).
SYS32=$WINEPREFIX/drive_c/windows/system32
cp "$SYS32/control.exe" "$WT/control.exe.wine"
cp "$WIN64_BIN/veltrum_testreader.exe" "$SYS32/control.exe"
wine_overrides=$WINEDLLOVERRIDES
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;control.exe=n"
for version in win7 win10 win11; do
    # Set, and looked at, until the system says it is that version.
    for try in 1 2 3; do
        if [ "$version" = win7 ]; then
            wine_reg_add 'HKCU\Software\Wine' Version REG_SZ win7
            expected='/name' wanted=6.1.
        elif [ "$version" = win10 ]; then
            wine_reg_add 'HKCU\Software\Wine' Version REG_SZ win10
            expected='ms-settings:defaultapps' wanted=10.0.1
        else
            wine_reg_delete 'HKCU\Software\Wine' Version
            wine_reg_add "$NT_KEY" CurrentVersion REG_SZ 10.0
            wine_reg_add "$NT_KEY" CurrentBuildNumber REG_SZ 22631
            expected='ms-settings:defaultapps?registeredAppMachine=Veltrum' wanted=10.0.22631
        fi
        shown=$(timeout -k 5 60 "$WINE64" cmd /c ver </dev/null 2>/dev/null | tr -d '\r' | grep -o '[0-9][0-9.]*')
        echo "$version: the system says it is Windows $shown"
        case "$shown" in "$wanted"*) break ;; esac
    done
    : >"$READER_LOG"
    managed Y
    open_config
    # Focus starts on OK; Tab: Cancel, Help, then the button, first from the top.
    keys Tab Tab Tab space
    wait_reader_end || wt_fail "$version: the default-apps page did not open"
    wt_expect_eq "$version: the page the button opens" "$expected" "$(reader_field arg)"
    if [ "$version" = win7 ]; then
        case "$(reader_field cmdline)" in
            *'\control.exe" /name Microsoft.DefaultPrograms /page pageFileAssoc') ;;
            *) wt_fail "win7: control.exe started as [$(reader_field cmdline)]" ;;
        esac
    fi
    kill -0 "$WINE_PID" 2>/dev/null || wt_fail "$version: the window closed"
    keys Escape
    wait_closed "Esc after the default-apps button"
done
wine_reg_add "$NT_KEY" CurrentVersion REG_SZ "$nt_version"
wine_reg_add "$NT_KEY" CurrentBuildNumber REG_SZ "$nt_build"
cp "$WT/control.exe.wine" "$SYS32/control.exe"
export WINEDLLOVERRIDES=$wine_overrides

# While the window is open the user makes Veltrum the choice; when the window
# is active again it says so, with the right-click panel and no button.
managed Y
open_config
wine_reg_add "$FILEEXTS\\UserChoice" Progid REG_SZ veltrum.pdfdoc
# Another program takes the foreground and gives it back.
timeout -k 5 "$VELTRUM_WINE_TIMEOUT" "$WINE64" "$WIN64_BIN/veltrum_shellcheck.exe" activate "$TITLE" \
    </dev/null >/dev/null 2>&1 || wt_fail "refresh: the window did not become active again"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$WIN" | sed -n 's/^\(WIDTH\|HEIGHT\)=/\1=/p')"
wt_expect_eq "refresh: client size once Veltrum is the choice" "387x425" "${WIDTH}x${HEIGHT}"
keys Escape
wait_closed "Esc after the refresh"
wine_reg_add "$FILEEXTS\\UserChoice" Progid REG_SZ Veltrum.TestReader

# --- veltrum becomes the default handler ---------------------------------------
wine_reg_add "$FILEEXTS\\UserChoice" Progid REG_SZ veltrum.pdfdoc
managed Y
open_config
# The right-click panel holds four boxes (118), the default-apps button is
# gone, the PDF reader row (64) stays.
wt_expect_eq "default: client size" "387x425" "${W}x${H}"
# Tab: Cancel, Help, Change..., DefActCB (on Open original, whose box is
# checked and disabled; Down moves to Create no-images version, whose box
# then is, and the second box gets back its own state: checked, its verb
# exists), the first two boxes, the fourth box, ReplaceCB (on Transparent
# gray box), the small-copy box (loaded checked: cleared), OK.
keys Tab Tab Tab Tab Down Tab space Tab space Tab Tab Up Tab space Tab Return
wait_closed "OK (default)"
wt_expect_eq "OK (default): written" ".
  CompactOutput REG_SZ [no]
  PdfReadCmd REG_SZ [$READ_CMD]
  ReplaceObject REG_SZ [none]
.
  (Default) REG_SZ [veltrum_create]
veltrum_create
  (Default) REG_SZ [Create no-images version]
  MultiSelectModel REG_SZ [Player]
veltrum_create\command
  (Default) REG_SZ [$CREATE_CMD]
veltrum_main
  (Default) REG_SZ [Open no-images version]
  MultiSelectModel REG_SZ [Player]
veltrum_main\command
  (Default) REG_SZ [$MAIN_CMD]" "$(state)"

run_verb veltrum_create
wt_expect_eq "verb veltrum_create: exit code" 0 $?
if [ -f "$DOCS/report_NoImg.pdf" ]; then
    # ReplaceObject is "none": the image subtype is renamed in place.
    wt_expect_eq "verb veltrum_create: output size" "$(stat -c %s "$DOCS/report.pdf")" \
        "$(stat -c %s "$DOCS/report_NoImg.pdf")"
    grep -aq '/Subtype /NoImg' "$DOCS/report_NoImg.pdf" ||
        wt_fail "verb veltrum_create: the image was not renamed"
else
    wt_fail "verb veltrum_create: no report_NoImg.pdf beside the document"
fi
cmp -s "$DOCS/report.pdf" "$WT/report.orig" || wt_fail "verb veltrum_create: input changed"

run_verb veltrum_main
wait_reader_end || wt_fail "verb veltrum_main: the reader did not end"
case "$(reader_field arg)" in
    *\\report_NoImg.pdf) ;;
    *) wt_fail "verb veltrum_main: the reader got [$(reader_field arg)], not the temporary output" ;;
esac
wt_expect_eq "verb veltrum_main: the output existed for the reader" 1 "$(reader_field exists)"
[ -e "$(wine_temp_dir)/report_NoImg.pdf" ] && wt_fail "verb veltrum_main: temporary output left behind"

# --- at 150 % scaling (144 dots per inch) the layout grows with the text -------
# Width and each panel's height times 1.5, rounded: 387 -> 581, and
# 49 + 64 + 47 + 118 + 56 + 27 + 64 -> 74 + 96 + 71 + 177 + 84 + 41 + 96 = 639.
log_pixels() { wine_reg_add 'HKCU\Control Panel\Desktop' LogPixels REG_DWORD "$1"; }
log_pixels 144
managed Y
open_config
wt_expect_eq "144 dpi: client size" "581x639" "${W}x${H}"
keys Escape
wait_closed "Esc at 144 dpi"
managed N
open_config
screenshot config-default-144dpi.png
keys Escape
wait_closed "Esc at 144 dpi"
log_pixels 96

# --- the default handler's window; a save without the shell key; F1 ---------
managed N
open_config
screenshot config-default.png
wine_reg_delete "$SHELL_KEY"
# ReplaceCB (8 Tabs from OK: Cancel, Help, Change..., DefActCB, three boxes,
# the default action's one being disabled) to Transparent gray box, past the
# small-copy box to OK, Return.
keys Tab Tab Tab Tab Tab Tab Tab Tab Down Tab Tab Return
box=
for i in $(seq 100); do
    grep -aq 'trace:msgbox:MSGBOX_OnInit' "$WINE_LOG" && break
    sleep 0.1
done
box=$(grep -a 'trace:msgbox:MSGBOX_OnInit' "$WINE_LOG" | head -n 1 | sed 's/^.*MSGBOX_OnInit L"//; s/"[[:space:]]*$//')
# The text, then the system's reason why the key did not open.
case "$box" in
"Failed saving settings\\n\\n"?*) ;;
*) wt_fail "no shell key: message [$box], expected [Failed saving settings\\n\\n<the system's reason>]" ;;
esac
# The box has the window's title: it is the other visible window of that name.
boxwin=
for i in $(seq 100); do
    boxwin=$(xdotool search --onlyvisible --name "^$TITLE\$" 2>/dev/null | grep -vx "$WIN" | head -n 1)
    [ -n "$boxwin" ] && break
    sleep 0.1
done
if [ -n "$boxwin" ]; then
    for i in $(seq 20); do
        xdotool windowfocus "$boxwin" 2>/dev/null
        xdotool key Return
        sleep 0.2
        xdotool search --onlyvisible --name "^$TITLE\$" 2>/dev/null | grep -qx "$boxwin" || break
    done
else
    wt_fail "no shell key: no message box titled $TITLE"
fi
sleep 0.5
kill -0 "$WINE_PID" 2>/dev/null || wt_fail "no shell key: the window closed after a failed save"
wt_expect_eq "no shell key: ReplaceObject written first" tgraybox "$(value "$SETTINGS" ReplaceObject)"
wine_reg_key_exists "$SHELL_KEY" && wt_fail "no shell key: the shell key was created"

# F1, with Shift held too, opens veltrum.chm beside the program; the help
# viewer's window bears the help file's title. Last, since the viewer then
# holds the keyboard.
keys shift+F1
help=
for i in $(seq 150); do
    help=$(xdotool search --onlyvisible --name '^Veltrum Help$' 2>/dev/null | head -n 1)
    [ -n "$help" ] && break
    sleep 0.1
done
[ -n "$help" ] || wt_fail "F1: no help window"
kill -0 "$WINE_PID" 2>/dev/null || wt_fail "F1: the window closed"
kill "$WINE_PID" 2>/dev/null
wait "$WINE_PID" 2>/dev/null
WINE_PID=

wt_done
