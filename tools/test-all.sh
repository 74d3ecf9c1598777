#!/usr/bin/env bash
# Installs what is missing, builds all targets (Linux, Windows i686 and x86_64,
# sanitizers, fuzzers) and runs every test. Run it as root, or as a user who
# may use sudo (only the package installation asks for it):
#   bash tools/test-all.sh
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
cd "$src"
export VELTRUM_REQUIRE_ALL=1   # a test that cannot run is a failure here, not a skip

step() { printf '\n=== %s\n' "$*"; }

step "packages"
bash tools/install-packages.sh

jobs=$(nproc)
for preset in native win64 win32 sanitize; do
  step "build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build "build/$preset" -j "$jobs"
done
if [ -d fuzz ]; then
  step "build fuzz"
  cmake --preset fuzz >/dev/null
  cmake --build build/fuzz -j "$jobs"
fi

status=0
step "unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ctest --test-dir build/sanitize -L unit --output-on-failure -j "$jobs" || status=1

if [ -f tools/fuzz.sh ]; then
  step "bounded fuzzing"
  bash tools/fuzz.sh "${VELTRUM_FUZZ_SECONDS:-60}" || status=1
fi

step "all tests (unit, end to end, corpus, Windows under Wine)"
ctest --test-dir build/native --output-on-failure || status=1
exit $status
