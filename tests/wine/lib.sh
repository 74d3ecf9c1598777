# Shared set-up of the Wine tests: source it at the top of a test script.
#
#   . "$(dirname "${BASH_SOURCE[0]}")/lib.sh"          (scripts in tests/wine)
#   . "$VELTRUM_SOURCE_DIR/tests/wine/lib.sh"           (scripts elsewhere)
#
# It finds the x86_64 Windows build and wine64, makes a fresh Wine prefix in a
# temporary folder, starts a private Xvfb, and removes all of it again when the
# script exits. It never touches ~/.wine or an X display of the machine.
#
# Environment read:
#   VELTRUM_WIN64_BIN     folder of the x86_64 build (veltrum.exe, data files);
#                         default $VELTRUM_BUILD_ROOT/win64, and
#                         VELTRUM_BUILD_ROOT defaults to <source>/build
#   VELTRUM_REQUIRE_ALL=1 a missing build, wine64, Xvfb or xdotool fails the
#                         test (exit 1) instead of skipping it (exit 77)
#   VELTRUM_WINE_TIMEOUT  seconds one Windows program may run (default 60)
#   VELTRUM_WINE_KEEP=1   keep the temporary folder (prefix, logs) for a look
#
# Set and exported after sourcing:
#   WIN64_BIN    absolute folder of the x86_64 build
#   WINE64       the wine64 loader;  WINESERVER  its wineserver
#   WT           this run's temporary folder (Linux path), for the test's files
#   WINEPREFIX   $WT/prefix, booted;  WINEDEBUG=-all;  DISPLAY  the private Xvfb
#   WINE_LOG     output (stdout and stderr) of the last wine_run/wine_run_boxes
#
# Functions:
#   wine_skip MESSAGE          skip the test (exit 77; exit 1 under REQUIRE_ALL)
#   wine_need_exe NAME         skip unless $WIN64_BIN/NAME exists
#   wine_run PROGRAM ARGS...   runs a Windows program (Linux or Windows path)
#                              to its end, with a timeout; returns its exit code
#                              (124 on timeout). Message boxes would block it:
#                              use wine_run_boxes when one may appear.
#   wine_run_boxes FILE PROGRAM ARGS...
#                              like wine_run, with WINEDEBUG=trace+msgbox: each
#                              message box is read from Wine's trace, dismissed
#                              with Return, and written to FILE as one line
#                              "CAPTION<TAB>TEXT" (quotes and backslashes as
#                              in the box; a line break shows as \n). FILE is
#                              emptied first.
#   wine_start PROGRAM ARGS... starts a program in the background (trace+msgbox
#                              on, output to WINE_LOG); its pid is in WINE_PID
#   wine_wait_boxes FILE       collects and dismisses boxes of the program of
#                              wine_start until it ends; returns its exit code
#   wine_dismiss_box [TITLE]   waits for a visible window whose title matches
#                              the regular expression TITLE (default: any),
#                              sends it Return until it is gone; prints its
#                              title; returns 1 when none came within 20 s.
#                              WINE_BOX_KEY, when set, is the xdotool key sent
#                              instead of Return (n answers No in a Yes/No box);
#                              WINE_BOX_KEYS, when set, gives the keys of a
#                              run's boxes in turn ("n Return": No to the
#                              first, Yes to the second), WINE_BOX_KEY or
#                              Return the boxes after them
#   wine_reg_query KEY NAME    prints the data of a value ("" for the default
#                              value); returns 1 when it is absent. REG_DWORD
#                              prints as 0x..., e.g. 0x1
#   wine_reg_add KEY NAME TYPE DATA   writes a value (TYPE: REG_SZ, REG_DWORD...)
#   wine_reg_add_key KEY       creates a key
#   wine_reg_delete KEY [NAME] deletes a value, or the key with all below it
#   wine_reg_key_exists KEY    returns 0 when the key exists
#                              (KEY in reg.exe form: HKCU\Software\..., HKLM\...,
#                              HKCR\...; NAME "" means the default value)
#   winpath LINUX_PATH         prints the Windows form (Z:\... or C:\...)
#   wine_temp_dir              prints the Linux path of the Windows %TEMP%
#   wt_fail MESSAGE            records a failure (the script goes on)
#   wt_expect_eq WHAT EXPECTED ACTUAL   wt_fail unless equal
#   wt_done                    exits 0, or 1 after any wt_fail
#
# The script must not set its own EXIT trap; one that needs to should call
# wine_cleanup from it. Sourcing turns on "set -u". Everything runs under
# timeouts, with no standard input. Set-up (prefix and X server) takes about
# 10 to 25 s; a run of a program about 1 s, 2 to 4 s with a message box.

set -u

_wt_lib_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
: "${VELTRUM_SOURCE_DIR:=$(cd "$_wt_lib_dir/../.." && pwd)}"
: "${VELTRUM_BUILD_ROOT:=$VELTRUM_SOURCE_DIR/build}"
: "${VELTRUM_WINE_TIMEOUT:=60}"
WT_FAILURES=0

wine_skip() {
    if [ "${VELTRUM_REQUIRE_ALL:-0}" = 1 ]; then
        echo "FAIL (VELTRUM_REQUIRE_ALL=1): $*" >&2
        exit 1
    fi
    echo "SKIP: $*" >&2
    exit 77
}

wt_fail() {
    echo "FAIL: $*" >&2
    WT_FAILURES=$((WT_FAILURES + 1))
}

wt_expect_eq() {
    if [ "$2" != "$3" ]; then
        wt_fail "$1: expected [$2], got [$3]"
    fi
}

wt_done() {
    if [ "$WT_FAILURES" -gt 0 ]; then
        echo "$WT_FAILURES check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
    exit 0
}

# --- what the tests need ----------------------------------------------------

WIN64_BIN=${VELTRUM_WIN64_BIN:-$VELTRUM_BUILD_ROOT/win64}
if [ ! -f "$WIN64_BIN/veltrum.exe" ]; then
    wine_skip "no x86_64 build at $WIN64_BIN (build it, or set VELTRUM_WIN64_BIN)"
fi
WIN64_BIN=$(cd "$WIN64_BIN" && pwd)

WINE64=
for _wt_c in "${VELTRUM_WINE64:-}" "$(command -v wine64 2>/dev/null)" /usr/lib/wine/wine64 \
    /usr/lib64/wine/wine64 /opt/wine-stable/bin/wine64; do
    if [ -n "$_wt_c" ] && [ -x "$_wt_c" ]; then
        WINE64=$_wt_c
        break
    fi
done
[ -n "$WINE64" ] || wine_skip "wine64 is not installed"
WINESERVER=
for _wt_c in "$(dirname "$WINE64")/wineserver" "$(dirname "$WINE64")/wineserver64" \
    "$(command -v wineserver 2>/dev/null)"; do
    if [ -n "$_wt_c" ] && [ -x "$_wt_c" ]; then
        WINESERVER=$_wt_c
        break
    fi
done
[ -n "$WINESERVER" ] || wine_skip "wineserver is not installed"
command -v Xvfb >/dev/null 2>&1 || wine_skip "Xvfb is not installed"
command -v xdotool >/dev/null 2>&1 || wine_skip "xdotool is not installed"
command -v timeout >/dev/null 2>&1 || wine_skip "timeout (coreutils) is missing"

wine_need_exe() {
    [ -f "$WIN64_BIN/$1" ] || wine_skip "$1 is not in $WIN64_BIN"
}

# --- clean-up -----------------------------------------------------------------

WT=$(mktemp -d "${TMPDIR:-/tmp}/veltrum-wine.XXXXXX")
export WINEPREFIX="$WT/prefix"
export WINEDEBUG=-all
# No Mono or Gecko installers, no desktop menu entries in $HOME.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEARCH=win64
export WIN64_BIN WINE64 WINESERVER WT
WINE_LOG="$WT/last.log"
WINE_PID=
_wt_xvfb_pid=
_wt_watch_pid=

wine_cleanup() {
    trap - EXIT INT TERM HUP
    if [ -n "$WINE_PID" ]; then kill -9 "$WINE_PID" 2>/dev/null; fi
    if [ -d "$WINEPREFIX" ]; then
        timeout -k 5 20 "$WINESERVER" -k >/dev/null 2>&1 </dev/null
    fi
    if [ -n "$_wt_xvfb_pid" ]; then kill "$_wt_xvfb_pid" 2>/dev/null; fi
    if [ -n "$_wt_watch_pid" ]; then kill "$_wt_watch_pid" 2>/dev/null; fi
    wait 2>/dev/null
    if [ "${VELTRUM_WINE_KEEP:-0}" = 1 ]; then
        echo "kept $WT" >&2
    else
        rm -rf "$WT"
    fi
}
trap 'wine_cleanup' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# --- X server -----------------------------------------------------------------

# Xvfb picks a free display itself and reports its number.
Xvfb -displayfd 5 -nolisten tcp -screen 0 1024x768x24 5>"$WT/display" </dev/null >"$WT/xvfb.log" 2>&1 &
_wt_xvfb_pid=$!
for _wt_i in $(seq 300); do
    [ -s "$WT/display" ] && break
    kill -0 "$_wt_xvfb_pid" 2>/dev/null || break
    sleep 0.1
done
[ -s "$WT/display" ] || { cat "$WT/xvfb.log" >&2; wine_skip "Xvfb did not start"; }
export DISPLAY=":$(tr -dc 0-9 <"$WT/display")"

# Should this shell be killed without running its traps (a test timeout),
# the X server and the wineserver must not outlive it.
(
    trap '' INT HUP
    while kill -0 $$ 2>/dev/null; do sleep 2; done
    timeout -k 5 20 "$WINESERVER" -k >/dev/null 2>&1
    kill "$_wt_xvfb_pid" 2>/dev/null
    [ "${VELTRUM_WINE_KEEP:-0}" = 1 ] || rm -rf "$WT"
) </dev/null >/dev/null 2>&1 &
_wt_watch_pid=$!

# --- Wine prefix ----------------------------------------------------------------

# A wineserver of our own, kept running until the clean-up, with its output
# away from the test's pipes (a reader of those would otherwise wait for it).
timeout -k 5 30 "$WINESERVER" -p </dev/null >/dev/null 2>&1
if ! timeout -k 5 300 "$WINE64" wineboot --init </dev/null >"$WT/wineboot.log" 2>&1; then
    cat "$WT/wineboot.log" >&2
    wine_skip "wineboot failed"
fi
# Unmanaged windows: without a window manager Wine otherwise waits a second
# for one each time a window closes.
timeout -k 5 60 "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
    </dev/null >/dev/null 2>&1

# --- running programs -------------------------------------------------------------

wine_run() {
    timeout -k 5 "$VELTRUM_WINE_TIMEOUT" "$WINE64" "$@" </dev/null >"$WINE_LOG" 2>&1
}

wine_start() {
    # The log is emptied here, before the program starts: a redirection of the
    # background job would empty it only once that job runs, and until then
    # wine_wait_boxes would read the previous program's boxes.
    : >"$WINE_LOG"
    WINEDEBUG=trace+msgbox timeout -k 5 "$VELTRUM_WINE_TIMEOUT" "$WINE64" "$@" </dev/null >>"$WINE_LOG" 2>&1 &
    WINE_PID=$!
}

wine_dismiss_box() {
    local title=${1:-.} id= i
    for i in $(seq 200); do
        id=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | tail -n 1)
        [ -n "$id" ] && break
        sleep 0.1
    done
    [ -n "$id" ] || return 1
    xdotool getwindowname "$id" 2>/dev/null || echo
    # Without a window manager a key sent to a window is ignored: focus it,
    # then type.
    for i in $(seq 20); do
        timeout 5 xdotool windowfocus "$id" >/dev/null 2>&1
        timeout 5 xdotool key "${WINE_BOX_KEY:-Return}" >/dev/null 2>&1
        sleep 0.2
        xdotool search --onlyvisible --name "$title" 2>/dev/null | grep -qx "$id" || return 0
    done
    return 1
}

wine_wait_boxes() {
    local file=$1 handled=0 count text title status
    : >"$file"
    while true; do
        count=$(grep -ac 'trace:msgbox:MSGBOX_OnInit' "$WINE_LOG" 2>/dev/null)
        if [ "${count:-0}" -gt "$handled" ]; then
            handled=$((handled + 1))
            text=$(grep -a 'trace:msgbox:MSGBOX_OnInit' "$WINE_LOG" | sed -n "${handled}p" |
                sed 's/^.*MSGBOX_OnInit L"//; s/"[[:space:]]*$//; s/\\\\/\x01/g; s/\\"/"/g; s/\x01/\\/g')
            local keys=(${WINE_BOX_KEYS:-})
            title=$(WINE_BOX_KEY=${keys[handled - 1]:-${WINE_BOX_KEY:-Return}} wine_dismiss_box) ||
                echo "wine_wait_boxes: could not dismiss box: $text" >&2
            printf '%s\t%s\n' "$title" "$text" >>"$file"
            continue
        fi
        kill -0 "$WINE_PID" 2>/dev/null || break
        sleep 0.1
    done
    wait "$WINE_PID"
    status=$?
    WINE_PID=
    return $status
}

wine_run_boxes() {
    local file=$1
    shift
    wine_start "$@"
    wine_wait_boxes "$file"
}

# --- registry -----------------------------------------------------------------

_wt_reg() {
    timeout -k 5 60 "$WINE64" reg "$@" </dev/null 2>/dev/null | tr -d '\r'
    return "${PIPESTATUS[0]}"
}

wine_reg_query() {
    local out line name=$2
    if [ -z "$name" ]; then
        out=$(_wt_reg query "$1" /ve) || return 1
        name="(Default)"
    else
        out=$(_wt_reg query "$1" /v "$name") || return 1
    fi
    # Lines look like "    NAME    REG_SZ    DATA"; names compare without case.
    while IFS= read -r line; do
        case "$line" in "    "*) ;; *) continue ;; esac
        line=${line#    }
        local lname=${line%%    REG_*}
        if [ "${lname,,}" = "${name,,}" ]; then
            line=${line#"$lname"    }
            line=${line#REG_*    }
            case "$line" in REG_*) line= ;; esac  # empty data
            printf '%s\n' "$line"
            return 0
        fi
    done <<<"$out"
    return 1
}

# A loaded machine now and then fails to start reg.exe; a write is tried
# again before the test goes on without it.
_wt_reg_write() {
    local try
    for try in 1 2 3; do
        _wt_reg "$@" >/dev/null && return 0
        echo "reg $* failed (try $try)" >&2
        sleep 1
    done
    return 1
}

wine_reg_add() {
    if [ -z "$2" ]; then
        _wt_reg_write add "$1" /ve /t "$3" /d "$4" /f
    else
        _wt_reg_write add "$1" /v "$2" /t "$3" /d "$4" /f
    fi
}

wine_reg_add_key() { _wt_reg_write add "$1" /f; }

wine_reg_delete() {
    if [ $# -ge 2 ]; then
        _wt_reg delete "$1" /v "$2" /f >/dev/null
    else
        _wt_reg delete "$1" /f >/dev/null
    fi
}

wine_reg_key_exists() { _wt_reg query "$1" >/dev/null; }

# --- paths --------------------------------------------------------------------

winpath() {
    local p=$1
    case "$p" in /*) ;; *) p="$(pwd)/$p" ;; esac
    # Drive C: is the prefix's drive_c, drive Z: the Linux root.
    case "$p" in
        "$WINEPREFIX/drive_c"/*) p="C:${p#"$WINEPREFIX/drive_c"}" ;;
        *) p="Z:$p" ;;
    esac
    printf '%s\n' "${p//\//\\}"
}

_wt_temp_dir=
wine_temp_dir() {
    if [ -z "$_wt_temp_dir" ]; then
        local t
        t=$(timeout -k 5 60 "$WINE64" cmd /c 'echo %TEMP%' </dev/null 2>/dev/null | tr -d '\r')
        _wt_temp_dir=$(timeout -k 5 60 "$WINE64" winepath -u "$t" </dev/null 2>/dev/null)
        _wt_temp_dir=${_wt_temp_dir%/}
    fi
    printf '%s\n' "$_wt_temp_dir"
}
