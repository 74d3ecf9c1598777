#!/usr/bin/env bash
# Runs each libFuzzer target of fuzz/ for a bounded time, one after another,
# from the hand-made seeds (fuzz/seeds), excerpts of documents that real
# producers write here (tests/corpus/producers.py, when its packages are
# installed) and, when that folder is there, excerpts of the shared corpus
# (../shared/corpus, read here, never committed).
# Usage: tools/fuzz.sh SECONDS
# Builds nothing when the fuzz build exists (the test command builds it);
# otherwise configures and builds the preset "fuzz" first.
# Environment:
#   VELTRUM_FUZZ_BUILD   build folder (default build/fuzz)
#   VELTRUM_FUZZ_CORPUS  folder that keeps the generated corpus between runs
#                        (default: a scratch folder removed afterwards)
# Prints executions and coverage per target; exits non-zero when any target
# found a crash, hang, leak or sanitizer report. Findings are kept in
# <build>/fuzz-findings/<target>/.
set -uo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:?usage: tools/fuzz.sh SECONDS}"
build="${VELTRUM_FUZZ_BUILD:-$src/build/fuzz}"
targets=(fuzz_run fuzz_scan)
max_len=16384  # longer inputs only slow each run down: short documents reach every path

if [ ! -x "$build/fuzz/fuzz_run" ] || [ ! -x "$build/fuzz/fuzz_scan" ]; then
  echo "fuzz: no fuzz build in $build; building the preset fuzz"
  if [ "$build" = "$src/build/fuzz" ]; then
    (cd "$src" && cmake --preset fuzz >/dev/null) || exit 1
  else
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
      -DCMAKE_CXX_COMPILER=clang++ -DVELTRUM_FUZZ=ON -DVELTRUM_TESTS=OFF >/dev/null || exit 1
  fi
  cmake --build "$build" --target "${targets[@]}" || exit 1
fi

scratch="$(mktemp -d "${TMPDIR:-/tmp}/veltrum-fuzz.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

# Seeds from real documents: small ones whole; of a larger one its head
# (where the image objects usually are) and its tail (the last trailer).
seeds="$scratch/corpus-seeds"
mkdir -p "$seeds"
add_seeds() {
  local f name
  for f in "$1"/*.pdf; do
    [ -f "$f" ] || continue
    name="$2$(basename "$f" .pdf)"
    if [ "$(stat -c %s "$f")" -le $max_len ]; then
      cp "$f" "$seeds/$name.pdf"
    else
      head -c $max_len "$f" > "$seeds/$name.head.pdf"
      tail -c $max_len "$f" > "$seeds/$name.tail.pdf"
    fi
  done
}
made="$scratch/made"
if /usr/bin/python3 "$src/tests/corpus/producers.py" "$made" >/dev/null 2>"$scratch/producers.log"; then
  add_seeds "$made" made-
else
  echo "fuzz: the producers' documents could not be made (see tools/packages.txt): $(tail -1 "$scratch/producers.log")"
fi
corpus="$src/../shared/corpus"
if [ -d "$corpus" ]; then
  add_seeds "$corpus" ""
else
  echo "fuzz: no shared corpus at $corpus; hand-made and producers' seeds only"
fi

status=0
printf '%-10s %8s %12s %8s %8s %8s  %s\n' target seconds executions cov ft corpus result
for t in "${targets[@]}"; do
  work="${VELTRUM_FUZZ_CORPUS:+$VELTRUM_FUZZ_CORPUS/$t}"
  work="${work:-$scratch/work-$t}"
  findings="$build/fuzz-findings/$t"
  mkdir -p "$work" "$findings"
  log="$scratch/$t.log"
  stamp="$scratch/$t.start"
  touch "$stamp"
  "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -max_len=$max_len -print_final_stats=1 \
    -dict="$src/fuzz/pdf.dict" -artifact_prefix="$findings/" \
    "$work" "$src/fuzz/seeds" "$seeds" >"$log" 2>&1 &
  pid=$!
  wait $pid
  rc=$?
  # A fuzzer that stops on a finding leaves its scratch folder behind.
  rm -rf "/dev/shm/veltrum-fuzz-$pid" "${TMPDIR:-/tmp}/veltrum-fuzz-$pid"
  # The timeout is wall-clock time: on a machine starved of CPU an ordinary
  # input can overrun it. A timeout counts only when its input overruns again.
  mapfile -t new_findings < <(find "$findings" -type f -newer "$stamp")
  if [ $rc -ne 0 ] && [ ${#new_findings[@]} -gt 0 ]; then
    confirmed=0
    for f in "${new_findings[@]}"; do
      case "$(basename "$f")" in
        timeout-*) "$build/fuzz/$t" -timeout=10 -runs=3 "$f" >/dev/null 2>&1 || confirmed=1 ;;
        *) confirmed=1 ;;
      esac
    done
    if [ $confirmed -eq 0 ]; then
      echo "fuzz: $t: a timeout that did not recur when its input ran again (machine load): ${new_findings[*]}"
      rm -f "${new_findings[@]}"
      rc=0
    fi
  fi
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  last="$(grep -E '^#[0-9]+' "$log" | tail -1)"
  cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")"
  ft="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")"
  corp="$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")"
  result=ok
  if [ $rc -ne 0 ]; then
    result="FINDING (exit $rc), see $findings"
    status=1
    echo "---- $t: last lines of the fuzzer's output"
    grep -vE '^#[0-9]+|^"' "$log" | tail -40
    echo "----"
  fi
  printf '%-10s %8s %12s %8s %8s %8s  %s\n' "$t" "$seconds" "${execs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$result"
done
exit $status
