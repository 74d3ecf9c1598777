#!/usr/bin/env bash
# The setup program under wine64, seen from Explorer's side.
#
# A machine with another PDF reader (the test reader, the user's choice for
# ".pdf") gets Veltrum by a silent install; the test checks every file and
# every registry change of the installation against the list below, opens
# veltrum_config (which records the reader's command), makes Veltrum the
# user's choice, adds the other two verbs with the configuration window, and
# runs each verb's command as Explorer runs it on a PDF whose path has a blank.
# A reinstall must keep the user's verbs; a silent uninstall must remove
# exactly what the installation and the verbs added, and nothing of the user's.
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

version=$(sed -n 's/^project(veltrum VERSION \([0-9][0-9.]*\).*/\1/p' "$VELTRUM_SOURCE_DIR/CMakeLists.txt")
setup="$WIN64_BIN/veltrum-$version-setup-amd64.exe"
[ -f "$setup" ] || wine_skip "no setup program $setup (target veltrum_setup; needs makensis)"
wine_need_exe veltrum_config.exe
wine_need_exe veltrum_testreader.exe
wine_need_exe veltrum.chm
for tool in python3 qpdf pdfimages; do
    command -v "$tool" >/dev/null 2>&1 || wine_skip "$tool is not installed"
done

inst_win='C:\Program Files\Veltrum'
inst="$WINEPREFIX/drive_c/Program Files/Veltrum"
link="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Veltrum Configuration.lnk"
classes='HKLM\Software\Classes'
shell_key="$classes\\veltrum.pdfdoc\\shell"
settings_key='HKCU\Software\Quorrel Software\veltrum'
choice_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\.pdf\UserChoice'
lm='hkey_local_machine\software'
cu='hkey_current_user\software'

# --- helpers --------------------------------------------------------------------

# snapshot NAME: exports both hives' Software keys to $WT/NAME-{lm,cu}.reg
snapshot() {
    # Wine's reg export has failed now and then (once in a row of runs, right
    # after veltrum_config ended): tried again after a moment.
    local attempt
    for attempt in 1 2 3; do
        timeout -k 5 60 "$WINE64" reg export 'HKLM\Software' "$(winpath "$WT/$1-lm.reg")" /y </dev/null >/dev/null 2>&1 &&
            timeout -k 5 60 "$WINE64" reg export 'HKCU\Software' "$(winpath "$WT/$1-cu.reg")" /y </dev/null >/dev/null 2>&1 &&
            return 0
        sleep 1
    done
    wt_fail "registry export $1 failed"
}

# changes BEFORE AFTER: the registry changes between two snapshots (regdiff.py
# format), leaving out what Wine keeps for itself.
changes() {
    python3 "$here/regdiff.py" -b "$WT/$1-lm.reg" -b "$WT/$1-cu.reg" -a "$WT/$2-lm.reg" -a "$WT/$2-cu.reg" \
        --ignore "$lm\\wine" --ignore "$cu\\wine" \
        --ignore "$lm\\microsoft\\windows nt\\currentversion\\networkcards" \
        --ignore "$lm\\wow6432node\\microsoft\\windows nt\\currentversion\\networkcards"
}

# expect_changes WHAT BEFORE AFTER <<< expected lines
expect_changes() {
    local what=$1 expected actual
    expected=$(grep -v '^$' | LC_ALL=C sort)
    actual=$(changes "$2" "$3") || { wt_fail "$what: cannot compare the registry snapshots $2 and $3"; return; }
    actual=$(printf '%s\n' "$actual" | grep -v '^$' | LC_ALL=C sort)
    if [ "$expected" != "$actual" ]; then
        wt_fail "$what: registry changes differ (< expected, > actual):
$(diff <(printf '%s\n' "$expected" | grep -v '^$') <(printf '%s\n' "$actual" | grep -v '^$') | grep '^[<>]')"
    fi
}

# run_as_explorer COMMAND BOXFILE: starts a verb's command line (with %1
# already filled in) the way Explorer does, through CreateProcess with the
# whole line; a batch file hands the line to cmd unchanged, and cmd waits
# for the program to end.
run_as_explorer() {
    printf '@%s\r\n' "$1" >"$WT/verb.bat"
    wine_run_boxes "$2" cmd /c "$(winpath "$WT/verb.bat")"
}

# reader_field NAME: values of a field of the test reader's log, one per line
reader_field() { sed -n "s/^$1\t//p" "$reader_log" 2>/dev/null | tr -d '\r'; }

# wait_for COMMAND...: polls for up to 30 s until COMMAND succeeds
wait_for() {
    local i
    for i in $(seq 150); do
        "$@" && return 0
        sleep 0.2
    done
    return 1
}

verb_command() { wine_reg_query "HKCR\\veltrum.pdfdoc\\shell\\$1\\command" ""; }

# --- a machine with another PDF reader --------------------------------------------

reader_dir="$WINEPREFIX/drive_c/Program Files/Test Reader"
mkdir -p "$reader_dir"
cp "$WIN64_BIN/veltrum_testreader.exe" "$reader_dir/"
reader_cmd='"C:\Program Files\Test Reader\veltrum_testreader.exe" "%1"'
reader_print_cmd='"C:\Program Files\Test Reader\veltrum_testreader.exe" "%1" print'
reader_log="$WT/reader.log"
export VELTRUM_TESTREADER_LOG
VELTRUM_TESTREADER_LOG=$(winpath "$reader_log")
wine_reg_add "$classes\\TestReader.Document" "" REG_SZ "PDF Document (Test Reader)"
wine_reg_add "$classes\\TestReader.Document\\shell\\open\\command" "" REG_SZ "$reader_cmd"
wine_reg_add "$classes\\TestReader.Document\\shell\\print\\command" "" REG_SZ "$reader_print_cmd"
wine_reg_add "$classes\\.pdf\\OpenWithProgids" "TestReader.Document" REG_SZ ""
wine_reg_add 'HKLM\Software\Test Reader\Capabilities\FileAssociations' ".pdf" REG_SZ "TestReader.Document"
wine_reg_add 'HKLM\Software\RegisteredApplications' "Test Reader" REG_SZ 'SOFTWARE\Test Reader\Capabilities'
wine_reg_add "$choice_key" "Progid" REG_SZ "TestReader.Document"
# The Default apps settings, as the finish page of the setup opens them on
# Windows 10 and later, here end in the test reader too.
# (This Wine prefix reports Windows 7 unless told otherwise.)
wine_reg_add 'HKCU\Software\Wine' "Version" REG_SZ "win10"
wine_reg_add "$classes\\ms-settings" "" REG_SZ "URL:ms-settings"
wine_reg_add "$classes\\ms-settings" "URL Protocol" REG_SZ ""
wine_reg_add "$classes\\ms-settings\\shell\\open\\command" "" REG_SZ "$reader_cmd"

# A document with one image, in a folder of the user, with a blank in its name.
docs="$WINEPREFIX/drive_c/users/Public/Documents/Annual reports"
mkdir -p "$docs"
doc="$docs/Report 2023.pdf"
python3 - "$doc" "$(dirname "${BASH_SOURCE[0]}")/.." <<'EOF'
import sys
sys.path.insert(0, sys.argv[2])
from sample_pdf import stream, write_pdf
pixels = bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0])
write_pdf(sys.argv[1], [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] "
    b"/Resources << /XObject << /Im1 5 0 R >> >> /Contents 4 0 R >>",
    stream(b"", b"q 100 0 0 100 50 50 cm /Im1 Do Q"),
    stream(b"/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8", pixels),
])
EOF
cp "$doc" "$WT/original.pdf"
doc_win=$(winpath "$doc")
noimg="$docs/Report 2023_NoImg.pdf"

snapshot s0

# --- silent install -------------------------------------------------------------

echo "[${SECONDS}s] silent install: $(basename "$setup") /S"
wine_run "$setup" /S
wt_expect_eq "exit code of the silent install" 0 $?

for f in veltrum.exe veltrum_config.exe veltrum.chm; do
    cmp -s "$WIN64_BIN/$f" "$inst/$f" || wt_fail "$f is not installed as built"
done
for f in otherimg.dat othertimg.dat othertmsk.dat; do
    cmp -s "$VELTRUM_SOURCE_DIR/data/$f" "$inst/$f" || wt_fail "$f is not installed as in data/"
done
for f in textfont.ttf textfont.map; do
    cmp -s "$WIN64_BIN/$f" "$inst/$f" || wt_fail "$f is not installed as built"
done
wt_expect_eq "files in $inst_win" \
    "otherimg.dat othertimg.dat othertmsk.dat textfont.map textfont.ttf uninstall.exe veltrum.chm veltrum.exe veltrum_config.exe" \
    "$(cd "$inst" 2>/dev/null && LC_ALL=C ls | tr '\n' ' ' | sed 's/ $//')"
if [ -f "$link" ]; then
    python3 - "$link" <<'EOF' || wt_fail "the Start-menu entry does not start veltrum_config.exe"
import sys
data = open(sys.argv[1], "rb").read().lower()
target = "\\veltrum\\veltrum_config.exe"
sys.exit(0 if target.encode("utf-16-le") in data or target.encode() in data else 1)
EOF
else
    wt_fail "no Start-menu entry $link"
fi

snapshot s1
# Apps and Features shows the size of the installed files, in KiB rounded up.
size_kb=$(( ($(cat "$inst"/* 2>/dev/null | wc -c) + 1023) / 1024 ))
[ -e "$reader_log" ] && wt_fail "the silent install opened the Default apps settings: $(reader_field arg)"
cmd_main="\"$inst_win\\veltrum.exe\" /in \"%1\" /tempexec"
cmd_print="\"$inst_win\\veltrum.exe\" /in \"%1\" /print"
cmd_printto="\"$inst_win\\veltrum.exe\" /in \"%1\" /printto \"%2\" \"%3\" \"%4\""
expect_changes "silent install" s0 s1 <<EOF
+ $lm\\classes\\.pdf\\openwithprogids | veltrum.pdfdoc | ""
+ $lm\\classes\\veltrum.pdfdoc
+ $lm\\classes\\veltrum.pdfdoc | @ | "PDF Document (Veltrum)"
+ $lm\\classes\\veltrum.pdfdoc\\defaulticon
+ $lm\\classes\\veltrum.pdfdoc\\defaulticon | @ | "$inst_win\\veltrum.exe,0"
+ $lm\\classes\\veltrum.pdfdoc\\shell
+ $lm\\classes\\veltrum.pdfdoc\\shell | @ | "veltrum_main"
+ $lm\\classes\\veltrum.pdfdoc\\shell\\veltrum_main
+ $lm\\classes\\veltrum.pdfdoc\\shell\\veltrum_main | @ | "Open no-images version"
+ $lm\\classes\\veltrum.pdfdoc\\shell\\veltrum_main\\command
+ $lm\\classes\\veltrum.pdfdoc\\shell\\veltrum_main\\command | @ | "$cmd_main"
+ $lm\\classes\\veltrum.pdfdoc\\shell\\veltrum_main | MultiSelectModel | "Player"
+ $lm\\classes\\veltrum.pdfdoc\\shell\\print
+ $lm\\classes\\veltrum.pdfdoc\\shell\\print | MultiSelectModel | "Player"
+ $lm\\classes\\veltrum.pdfdoc\\shell\\print\\command
+ $lm\\classes\\veltrum.pdfdoc\\shell\\print\\command | @ | "$cmd_print"
+ $lm\\classes\\veltrum.pdfdoc\\shell\\printto
+ $lm\\classes\\veltrum.pdfdoc\\shell\\printto | MultiSelectModel | "Player"
+ $lm\\classes\\veltrum.pdfdoc\\shell\\printto\\command
+ $lm\\classes\\veltrum.pdfdoc\\shell\\printto\\command | @ | "$cmd_printto"
+ $lm\\microsoft\\windows\\currentversion\\uninstall\\veltrum
+ $lm\\microsoft\\windows\\currentversion\\uninstall\\veltrum | DisplayIcon | "$inst_win\\veltrum.exe,0"
+ $lm\\microsoft\\windows\\currentversion\\uninstall\\veltrum | DisplayName | "Veltrum"
+ $lm\\microsoft\\windows\\currentversion\\uninstall\\veltrum | DisplayVersion | "$version"
+ $lm\\microsoft\\windows\\currentversion\\uninstall\\veltrum | EstimatedSize | dword:$(printf %08x "$size_kb")
+ $lm\\microsoft\\windows\\currentversion\\uninstall\\veltrum | InstallLocation | "$inst_win"
+ $lm\\microsoft\\windows\\currentversion\\uninstall\\veltrum | NoModify | dword:00000001
+ $lm\\microsoft\\windows\\currentversion\\uninstall\\veltrum | NoRepair | dword:00000001
+ $lm\\microsoft\\windows\\currentversion\\uninstall\\veltrum | Publisher | "Quorrel Software"
+ $lm\\microsoft\\windows\\currentversion\\uninstall\\veltrum | UninstallString | ""$inst_win\\uninstall.exe""
+ $lm\\quorrel software
+ $lm\\quorrel software\\veltrum
+ $lm\\quorrel software\\veltrum\\capabilities
+ $lm\\quorrel software\\veltrum\\capabilities | ApplicationDescription | "Opens PDF documents without their images."
+ $lm\\quorrel software\\veltrum\\capabilities | ApplicationName | "Veltrum"
+ $lm\\quorrel software\\veltrum\\capabilities\\fileassociations
+ $lm\\quorrel software\\veltrum\\capabilities\\fileassociations | .pdf | "veltrum.pdfdoc"
+ $lm\\registeredapplications | Veltrum | "SOFTWARE\\Quorrel Software\\veltrum\\Capabilities"
EOF

# --- the configuration program, while the test reader is the user's choice --------

# config_window: starts the installed veltrum_config; its window id goes to
# CONFIG_ID (empty when no window came)
config_window() {
    wine_start "$inst_win\\veltrum_config.exe"
    local i
    CONFIG_ID=
    for i in $(seq 150); do
        CONFIG_ID=$(xdotool search --onlyvisible --name '^Veltrum - Configuration$' 2>/dev/null | head -n 1)
        [ -n "$CONFIG_ID" ] && break
        kill -0 "$WINE_PID" 2>/dev/null || break
        sleep 0.2
    done
}

# config_keys ID KEYS...: focuses the window, types the keys
config_keys() {
    local id=$1
    shift
    timeout 5 xdotool windowfocus --sync "$id" >/dev/null 2>&1 || timeout 5 xdotool windowfocus "$id" >/dev/null 2>&1
    sleep 0.3
    timeout 20 xdotool key --delay 150 "$@" >/dev/null 2>&1
}

echo "[${SECONDS}s] veltrum_config, Esc"
config_window
if [ -z "$CONFIG_ID" ]; then
    wt_fail "veltrum_config showed no window \"Veltrum - Configuration\" after the install"
else
    config_keys "$CONFIG_ID" Escape
fi
wine_wait_boxes "$WT/boxes"
wt_expect_eq "message boxes of veltrum_config" "" "$(cat "$WT/boxes")"
snapshot s2
# Opening the window records the commands of the reader that is the choice
# (printto: none); Esc writes nothing else.
expect_changes "veltrum_config opened and closed with Esc" s1 s2 <<EOF
+ $cu\\quorrel software
+ $cu\\quorrel software\\veltrum
+ $cu\\quorrel software\\veltrum | PdfReadCmd | "$reader_cmd"
+ $cu\\quorrel software\\veltrum | PdfPrintCmd | "$reader_print_cmd"
EOF

# --- Veltrum becomes the user's choice; the window adds the other verbs -----------

wine_reg_add "$choice_key" "Progid" REG_SZ "veltrum.pdfdoc"
snapshot s3
echo "[${SECONDS}s] veltrum_config as the default handler, OK"
config_window
if [ -z "$CONFIG_ID" ]; then
    wt_fail "veltrum_config showed no window as the default handler"
else
    # Focus starts on OK. Tab order: OK, Cancel, Help, then top to bottom:
    # Change..., the action list, the four right-click boxes (the default
    # action's one checked and disabled, so left out), the replacement
    # list, the small-copy box. Pick the default action "Open original" (its
    # box then is the disabled one, and "Open no-images version" gets back
    # its own ticked state), check "Create no-images version", pick
    # "Transparent gray box", leave the small copy off, then press OK.
    config_keys "$CONFIG_ID" Tab Tab Tab Tab Down Tab Tab space Tab Tab Down Down Tab Tab space
fi
wine_wait_boxes "$WT/boxes"
wt_expect_eq "message boxes of veltrum_config (OK)" "" "$(cat "$WT/boxes")"
snapshot s4
cmd_redirect="\"$inst_win\\veltrum.exe\" /in \"%1\" /redirect"
cmd_create="\"$inst_win\\veltrum.exe\" /in \"%1\" "
expect_changes "veltrum_config OK as the default handler" s3 s4 <<EOF
- $lm\\classes\\veltrum.pdfdoc\\shell | @ | "veltrum_main"
+ $lm\\classes\\veltrum.pdfdoc\\shell | @ | "veltrum_redirect"
+ $lm\\classes\\veltrum.pdfdoc\\shell\\veltrum_redirect
+ $lm\\classes\\veltrum.pdfdoc\\shell\\veltrum_redirect | @ | "Open original"
+ $lm\\classes\\veltrum.pdfdoc\\shell\\veltrum_redirect | MultiSelectModel | "Player"
+ $lm\\classes\\veltrum.pdfdoc\\shell\\veltrum_redirect\\command
+ $lm\\classes\\veltrum.pdfdoc\\shell\\veltrum_redirect\\command | @ | "$cmd_redirect"
+ $lm\\classes\\veltrum.pdfdoc\\shell\\veltrum_create
+ $lm\\classes\\veltrum.pdfdoc\\shell\\veltrum_create | @ | "Create no-images version"
+ $lm\\classes\\veltrum.pdfdoc\\shell\\veltrum_create | MultiSelectModel | "Player"
+ $lm\\classes\\veltrum.pdfdoc\\shell\\veltrum_create\\command
+ $lm\\classes\\veltrum.pdfdoc\\shell\\veltrum_create\\command | @ | "$cmd_create"
+ $cu\\quorrel software\\veltrum | ReplaceObject | "tgraybox"
+ $cu\\quorrel software\\veltrum | CompactOutput | "no"
EOF

# --- each verb, run as Explorer runs it -------------------------------------------

echo "[${SECONDS}s] the verbs"
# "Open no-images version": the temporary no-images file opens in the recorded
# reader, which finds it; veltrum waits for the reader and then deletes it.
command=$(verb_command veltrum_main) || wt_fail "no command for veltrum_main"
rm -f "$reader_log"
export VELTRUM_TESTREADER_SLEEP=1000
run_as_explorer "${command//%1/$doc_win}" "$WT/boxes"
unset VELTRUM_TESTREADER_SLEEP
wt_expect_eq "message boxes of veltrum_main" "" "$(cat "$WT/boxes")"
temp_win=$(reader_field arg)
wt_expect_eq "reader runs of veltrum_main" 1 "$(reader_field start | wc -l)"
wt_expect_eq "veltrum_main: reader command line" "\"C:\\Program Files\\Test Reader\\veltrum_testreader.exe\" \"$temp_win\"" \
    "$(reader_field cmdline)"
# The file keeps its plain name in a folder of the run's own.
case "$temp_win" in
    *'\Temp\veltrum-open-'*'\Report 2023_NoImg.pdf') ;;
    *) wt_fail "veltrum_main: reader got [$temp_win], not the temporary no-images file" ;;
esac
wt_expect_eq "veltrum_main: temporary file there when the reader started" 1 "$(reader_field exists)"
wt_expect_eq "veltrum_main: veltrum waited for the reader (still there at its end)" 1 "$(reader_field end | cut -f2)"
if [ -n "$temp_win" ]; then
    temp_unix=$(timeout 60 "$WINE64" winepath -u "$temp_win" </dev/null 2>/dev/null)
    [ -n "$temp_unix" ] && [ ! -e "$temp_unix" ] && [ ! -e "$(dirname "$temp_unix")" ] ||
        wt_fail "veltrum_main: temporary file $temp_win or its folder is left behind"
fi
[ -e "$noimg" ] && wt_fail "veltrum_main wrote $noimg beside the document"

# "Open original": the document itself opens in the reader; veltrum does not wait.
command=$(verb_command veltrum_redirect) || wt_fail "no command for veltrum_redirect"
rm -f "$reader_log"
run_as_explorer "${command//%1/$doc_win}" "$WT/boxes"
wt_expect_eq "message boxes of veltrum_redirect" "" "$(cat "$WT/boxes")"
wait_for grep -qs '^end' "$reader_log" || wt_fail "veltrum_redirect: the reader did not run to its end"
wt_expect_eq "veltrum_redirect: reader argument" "$doc_win" "$(reader_field arg)"
wt_expect_eq "veltrum_redirect: document there" 1 "$(reader_field exists)"

# "Create no-images version": the "_NoImg" file beside the document, no reader.
command=$(verb_command veltrum_create) || wt_fail "no command for veltrum_create"
rm -f "$reader_log"
run_as_explorer "${command//%1/$doc_win}" "$WT/boxes"
wt_expect_eq "message boxes of veltrum_create" "" "$(cat "$WT/boxes")"
if [ -f "$noimg" ]; then
    qpdf --check "$noimg" >"$WT/qpdf.log" 2>&1 || wt_fail "veltrum_create: $noimg fails qpdf --check: $(tail -n 3 "$WT/qpdf.log")"
    # The page's image is now the transparent gray box chosen in the window:
    # a 1 x 1 gray image with a 1 x 1 soft mask.
    images=$(pdfimages -list "$noimg" 2>/dev/null | tail -n +3 | awk '{print $3, $4 "x" $5, $6}' | tr '\n' ',')
    wt_expect_eq "veltrum_create: images of the no-images version" "image 1x1 gray,smask 1x1 gray," "$images"
    cmp -s "$WT/original.pdf" <(head -c "$(stat -c %s "$WT/original.pdf")" "$noimg") ||
        wt_fail "veltrum_create: the no-images version does not keep the document's bytes"
else
    wt_fail "veltrum_create wrote no $noimg"
fi
[ -e "$reader_log" ] && wt_fail "veltrum_create started the reader"
cmp -s "$WT/original.pdf" "$doc" || wt_fail "the document was changed"

# "Print": the document goes to the print command the window recorded.
command=$(verb_command print) || wt_fail "no command for print"
rm -f "$reader_log"
run_as_explorer "${command//%1/$doc_win}" "$WT/boxes"
wt_expect_eq "message boxes of print" "" "$(cat "$WT/boxes")"
wait_for grep -qs '^end' "$reader_log" || wt_fail "print: the reader did not run to its end"
wt_expect_eq "print: the reader's print command" \
    "\"C:\\Program Files\\Test Reader\\veltrum_testreader.exe\" \"$doc_win\" print" "$(reader_field cmdline)"

# --- interactive reinstall ---------------------------------------------------------
# The user's verbs and default action stay; the finish page records the reader
# and opens the Default apps settings.

echo "[${SECONDS}s] second install, interactive"
# As on a machine where the other reader is still the choice and Veltrum has
# not recorded it yet: the finish page records it before it opens the settings.
wine_reg_add "$choice_key" "Progid" REG_SZ "TestReader.Document"
wine_reg_delete "$settings_key" "PdfReadCmd"
snapshot s5
rm -f "$reader_log"
wine_start "$setup"
setup_id=
for i in $(seq 150); do
    setup_id=$(xdotool search --onlyvisible --name '^Veltrum Setup' 2>/dev/null | head -n 1)
    [ -n "$setup_id" ] && break
    sleep 0.2
done
if [ -z "$setup_id" ]; then
    wt_fail "the setup program showed no window"
else
    # Return takes the default button of each page: Install on the folder
    # page, Finish (with "Open the Default apps settings now" checked) on the
    # last one.
    for i in $(seq 120); do
        xdotool search --onlyvisible --name '^Veltrum Setup' 2>/dev/null | grep -qx "$setup_id" || break
        timeout 5 xdotool windowfocus "$setup_id" >/dev/null 2>&1
        timeout 5 xdotool key Return >/dev/null 2>&1
        sleep 0.5
    done
fi
wine_wait_boxes "$WT/boxes"
wt_expect_eq "exit code of the interactive install" 0 $?
wt_expect_eq "message boxes of the interactive install" "" "$(cat "$WT/boxes")"
wait_for grep -qs '^end' "$reader_log" || wt_fail "the finish page did not open the Default apps settings"
wt_expect_eq "the finish page opens" "ms-settings:defaultapps" "$(reader_field arg)"
snapshot s6
expect_changes "interactive reinstall" s5 s6 <<EOF
+ $cu\\quorrel software\\veltrum | PdfReadCmd | "$reader_cmd"
EOF
wine_reg_add "$choice_key" "Progid" REG_SZ "veltrum.pdfdoc"

# --- silent uninstall ---------------------------------------------------------------

echo "[${SECONDS}s] silent uninstall"
wine_run "$inst_win\\uninstall.exe" /S
wt_expect_eq "exit code of the silent uninstall" 0 $?
# The uninstaller goes on in a copy of itself; wait for it to finish.
wait_for eval '[ ! -e "$inst" ] && ! wine_reg_key_exists "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Veltrum"' ||
    wt_fail "the uninstaller did not finish (folder or Uninstall key still there)"
sleep 1
[ -e "$link" ] && wt_fail "the Start-menu entry is left behind"
[ -e "$inst" ] && wt_fail "$inst_win is left behind: $(ls "$inst" 2>/dev/null | tr '\n' ' ')"
for f in "$doc" "$noimg"; do
    [ -f "$f" ] || wt_fail "the uninstall removed the user's document $f"
done
snapshot s7
# Exactly the installation and the verbs go; the user's settings, the user's
# choice and the other reader's registrations stay.
expect_changes "silent uninstall against the machine before the install" s0 s7 <<EOF
+ $cu\\quorrel software
+ $cu\\quorrel software\\veltrum
+ $cu\\quorrel software\\veltrum | PdfReadCmd | "$reader_cmd"
+ $cu\\quorrel software\\veltrum | PdfPrintCmd | "$reader_print_cmd"
+ $cu\\quorrel software\\veltrum | ReplaceObject | "tgraybox"
+ $cu\\quorrel software\\veltrum | CompactOutput | "no"
- $cu\\microsoft\\windows\\currentversion\\explorer\\fileexts\\.pdf\\userchoice | Progid | "TestReader.Document"
+ $cu\\microsoft\\windows\\currentversion\\explorer\\fileexts\\.pdf\\userchoice | Progid | "veltrum.pdfdoc"
EOF

# --- a second folder: the installation moves, a leftover uninstaller stays out --

uninst_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Veltrum'
# (NSIS takes /D= unquoted, so the folder has no blank.)
other_win='C:\OtherPlace\Veltrum'
other="$WINEPREFIX/drive_c/OtherPlace/Veltrum"
echo "[${SECONDS}s] install, then install into $other_win"
wine_run "$setup" /S
wt_expect_eq "first folder: exit code" 0 $?
cp -r "$inst" "$WT/first-folder"
wine_run "$setup" /S "/D=$other_win"
wt_expect_eq "second folder: exit code" 0 $?
[ -e "$inst" ] && wt_fail "second folder: the first installation's folder is left: $(ls "$inst" | tr '\n' ' ')"
[ -f "$other/veltrum.exe" ] || wt_fail "second folder: no veltrum.exe in $other_win"
wt_expect_eq "second folder: registered" "$other_win" "$(wine_reg_query "$uninst_key" InstallLocation)"
wt_expect_eq "second folder: the verb starts it" "\"$other_win\\veltrum.exe\" /in \"%1\" /tempexec" \
    "$(wine_reg_query "$shell_key\\veltrum_main\\command" '')"
# An uninstaller left in the first folder (as installations before this one
# left it) removes its own files only.
mkdir -p "$inst"
cp -r "$WT/first-folder/." "$inst/"
snapshot s8
wine_run "$inst_win\\uninstall.exe" /S
wait_for eval '[ ! -e "$inst" ]' || wt_fail "leftover uninstaller: $inst_win is left: $(ls "$inst" 2>/dev/null | tr '\n' ' ')"
sleep 1
snapshot s9
expect_changes "leftover uninstaller: the registration stays" s8 s9 </dev/null
[ -e "$link" ] || wt_fail "leftover uninstaller: the Start-menu entry went"
[ -f "$other/veltrum.exe" ] || wt_fail "leftover uninstaller: the installation's files went"
wine_run "$other_win\\uninstall.exe" /S
wait_for eval '! wine_reg_key_exists "$uninst_key"' || wt_fail "second folder: the uninstaller did not finish"
sleep 1
[ -e "$other" ] && wt_fail "second folder: $other_win is left behind"
wine_reg_key_exists "$classes\\veltrum.pdfdoc" && wt_fail "second folder: the file type is left behind"

echo "[${SECONDS}s] done"
wt_done
