#!/usr/bin/env bash
# The Debian package: CPack makes it from the native build, lintian finds no
# error in it, its desktop entry is valid, it installs with dpkg -i, the
# installed veltrum runs (--version, and a conversion with its data files from
# /usr/share/veltrum), and dpkg -r leaves nothing of it behind. Installing
# needs root (CI runs as root). Exit 77 (skipped) when something is missing,
# unless VELTRUM_REQUIRE_ALL=1.
set -u
here="$(cd "$(dirname "$0")" && pwd)"
src="${VELTRUM_SOURCE_DIR:-$(cd "$here/../.." && pwd)}"
bin="${VELTRUM_NATIVE_BIN:-$src/build/native}"

not_run() {
  echo "package check DID NOT RUN: $1"
  [ "${VELTRUM_REQUIRE_ALL:-0}" = 1 ] && exit 1
  exit 77
}
[ "$(id -u)" = 0 ] || not_run "installing a package needs root"
[ -f "$bin/CPackConfig.cmake" ] || not_run "no CPack configuration in $bin (configure the native build)"
for tool in cpack dpkg dpkg-deb dpkg-shlibdeps lintian desktop-file-validate man python3; do
  command -v "$tool" >/dev/null || not_run "the tool '$tool' is not installed (see tools/packages.txt)"
done
if dpkg-query -W -f='${Status}' veltrum 2>/dev/null | grep -q installed; then
  not_run "a veltrum package is installed on this machine already; this test would replace it"
fi

work="$(mktemp -d)"
installed=0
cleanup() {
  [ "$installed" = 1 ] && dpkg -r veltrum > /dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

passed=0 failed=0
check() {
  local what="$1"; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what"; fi
}

if ! cpack -G DEB --config "$bin/CPackConfig.cmake" -B "$work/package" > "$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAILED: cpack could not make the package"
  exit 1
fi
deb="$(ls "$work"/package/veltrum_*.deb)"
dpkg-deb -c "$deb" | awk '{print substr($6, 2)}' | sed 's|/$||' | grep -v '^$' > "$work/contents"

for path in /usr/bin/veltrum /usr/share/veltrum/otherimg.dat /usr/share/veltrum/othertimg.dat \
  /usr/share/veltrum/othertmsk.dat /usr/share/veltrum/textfont.ttf /usr/share/veltrum/textfont.map \
  /usr/share/applications/veltrum.desktop /usr/share/man/man1/veltrum.1.gz /usr/share/doc/veltrum/copyright \
  /usr/share/doc/veltrum/changelog.gz /usr/share/icons/hicolor/128x128/apps/veltrum.png; do
  check "the package holds $path" grep -qx "$path" "$work/contents"
done
depends="$(dpkg-deb -f "$deb" Depends)"
check "it depends on the C library it links ($depends)" grep -q 'libc6 (>=' <<< "$depends"
check "and on zlib ($depends)" grep -q 'zlib1g' <<< "$depends"
lintian --fail-on error "$deb" > "$work/lintian.log" 2>&1
check "lintian reports no error" [ $? = 0 ]
grep '^E:' "$work/lintian.log"
dpkg-deb -x "$deb" "$work/unpacked"
check "the desktop entry is valid" desktop-file-validate "$work/unpacked/usr/share/applications/veltrum.desktop"
check "it is no default: it says so nowhere" \
  bash -c '! grep -rq veltrum "$1/usr/share/applications" --include="*.list"' _ "$work/unpacked"
man_warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$work/unpacked/usr/share/man/man1/veltrum.1.gz" 2>&1 > /dev/null)"
check "the manual page renders without warnings ($man_warnings)" [ -z "$man_warnings" ]

# What exists before the installation stays afterwards; everything else goes.
while read -r path; do [ -e "$path" ] || echo "$path"; done < "$work/contents" > "$work/new"
check "the package brings files of its own" [ -s "$work/new" ]

dpkg -i "$deb" > "$work/dpkg.log" 2>&1
status=$?
installed=1
check "dpkg -i installs it" [ "$status" = 0 ]
[ "$status" = 0 ] || cat "$work/dpkg.log"
check "veltrum --version runs from the package" [ "$(/usr/bin/veltrum --version)" = "veltrum $(dpkg-deb -f "$deb" Version)" ]
mkdir -p "$work/docs"
python3 "$src/tests/sample_pdf.py" "$work/docs/doc.pdf"
( cd "$work/docs" && XDG_CONFIG_HOME="$work/config" /usr/bin/veltrum doc.pdf ) > "$work/run.log" 2>&1
check "the installed veltrum converts (its templates are in /usr/share/veltrum)" [ $? = 0 ]
check "it found every file it reads" bash -c '! grep -q "Cannot open file" "$1"' _ "$work/run.log"
check "and wrote its output" bash -c 'head -c 5 "$1" | grep -q "^%PDF-"' _ "$work/docs/doc_NoImg.pdf"

dpkg -r veltrum > "$work/dpkg.log" 2>&1
status=$?
[ "$status" = 0 ] && installed=0
check "dpkg -r removes it" [ "$status" = 0 ]
check "dpkg forgets it (no configuration files left)" \
  bash -c '! dpkg-query -W -f="\${Status}" veltrum 2>/dev/null | grep -q "installed\|config-files"'
left="$(while read -r path; do [ -e "$path" ] && echo "$path"; done < "$work/new")"
check "nothing of it is left behind ($left)" [ -z "$left" ]

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
