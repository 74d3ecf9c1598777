# The Windows platform layer under wine64, against Wine's registry, file
# system and process calls (tests/wine/platformcheck.cpp), and the splitting of
# the command line the program receives.
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
wine_need_exe veltrum_platformcheck.exe
CHECK="$WIN64_BIN/veltrum_platformcheck.exe"

mkdir -p "$WT/work"
wine_run "$CHECK" "$(winpath "$WT/work")"
status=$?
tr -d '\r' <"$WINE_LOG" | grep -a -e '^FAIL' -e 'checks passed' -e 'failed$' >&2
wt_expect_eq "platform checks: exit code" 0 "$status"

# Arguments as Windows splits them: blanks inside quotes stay, quotes go.
# wine builds the command line from these arguments the way Windows programs
# quote them.
wine_run "$CHECK" --args "a b" '' 'C:\my docs\x.pdf' '/in' 'tail\'
wt_expect_eq "command-line arguments" "$(printf '[a b]\n[]\n[C:\\my docs\\x.pdf]\n[/in]\n[tail\\]')" \
    "$(grep -a '^\[' "$WINE_LOG" | tr -d '\r')"

wt_done
