#!/usr/bin/env bash
# Builds the native (Linux) veltrum and runs it on one PDF.
# Usage: tools/run.sh document.pdf [more veltrum options, e.g. /noother /overwrite]
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
[ $# -ge 1 ] || { echo "usage: $0 document.pdf [options]" >&2; exit 2; }
doc="$(realpath -m -- "$1")"; shift
printf 'cmake\nninja-build\ng++\nlibgtest-dev\nzlib1g-dev\nliburing-dev\nlibssl-dev\npython3\npython3-fonttools\nfonts-dejavu-core\n' > "${TMPDIR:-/tmp}/veltrum-run-packages.txt"
"$src/tools/install-packages.sh" "${TMPDIR:-/tmp}/veltrum-run-packages.txt" >&2
(cd "$src" && cmake --preset native >/dev/null && cmake --build build/native --target veltrum >&2)
status=0
"$src/build/native/veltrum" /in "$doc" "$@" || status=$?
[ $status -eq 0 ] && echo "veltrum: done; the output is beside the input, with _NoImg before the extension"
exit $status
