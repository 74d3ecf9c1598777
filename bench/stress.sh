#!/usr/bin/env bash
# Stress run of veltrum: many documents (copies of the shared corpus and
# generated ones) converted into one folder, first one after another, then by
# parallel processes, then with many processes replacing the same output at
# once. Checks every run:
#   - the input is unchanged (checksums before and after);
#   - exit 0 comes with an output: in the gray box mode the input is its exact
#     prefix and qpdf --check judges it no worse than the input (clean stays
#     clean); in the nothing mode it has the input's length; the small copy
#     (/compact) starts with a header and qpdf judges it no worse either;
#   - exit 0 with lines on standard error: each line must be a warning told
#     after the output was delivered (pictures not replaced, pages without
#     text, a small copy written as an update); the output is judged as for
#     exit 0;
#   - exit 1 comes with no output at all;
#   - no temporary file ("*veltrum-*.tmp") is left in the folder;
#   - an output replaced by many processes at once is exactly one of theirs.
# Not part of ctest (it takes minutes).
#
# Usage: bench/stress.sh [copies]   (copies of each corpus document, default 2)
# Env:   VELTRUM_NATIVE_BIN  folder of the native veltrum (default build/native)
#        STRESS_DIR          scratch folder (default a new one, removed afterwards)
#        STRESS_JOBS         parallel processes (default 4)
#        STRESS_GENERATED    number of generated documents (default 40)
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
src="$(cd "$here/.." && pwd)"
copies="${1:-2}"
bin="${VELTRUM_NATIVE_BIN:-$src/build/native}"
jobs="${STRESS_JOBS:-4}"
generated="${STRESS_GENERATED:-40}"
corpus="$src/../shared/corpus"

[ -x "$bin/veltrum" ] || { echo "no veltrum at $bin (cmake --preset native && cmake --build build/native)" >&2; exit 2; }
for tool in qpdf python3 sha256sum xargs; do
  command -v "$tool" >/dev/null || { echo "missing $tool (tools/install-packages.sh installs it)" >&2; exit 2; }
done

scratch="${STRESS_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/veltrum-stress.XXXXXX")}"
[ -n "${STRESS_DIR:-}" ] || trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/config" "$scratch/docs" "$scratch/logs"
# No settings file: gray box mode; /noother picks nothing.
export XDG_CONFIG_HOME="$scratch/config" HOME="$scratch/config"
docs="$scratch/docs"
now() { date +%s.%N; }
elapsed() { python3 -c "print(f'{$2 - $1:.1f}')"; }

# The documents.
n=0
if [ -d "$corpus" ]; then
  for f in "$corpus"/*.pdf; do
    for ((c = 1; c <= copies; c++)); do
      cp "$f" "$docs/c$c-$(basename "$f")"
      n=$((n + 1))
    done
  done
else
  echo "note: no shared corpus at $corpus; generated documents only"
fi
for ((i = 1; i <= generated; i++)); do
  xref=table
  [ $((i % 2)) -eq 0 ] && xref=stream
  python3 "$here/make_big_pdf.py" "$docs/g$i-$xref.pdf" --xref $xref --megabytes "0.$((i % 9 + 1))" --seed "$i" >/dev/null
  n=$((n + 1))
done
(cd "$docs" && sha256sum -- *.pdf) > "$scratch/inputs.sha256"
bytes=$(cat "$docs"/*.pdf | wc -c)
echo "documents: $n ($((bytes / 1048576)) MiB) in $docs"

# Each input's own qpdf verdict: 0 clean, 3 warnings, 2 errors; and which are
# encrypted (AES outputs differ from run to run: a new IV each time).
declare -A input_check encrypted
for f in "$docs"/*.pdf; do
  qpdf --check "$f" >/dev/null 2>&1
  input_check[$(basename "$f")]=$?
  qpdf --is-encrypted "$f" >/dev/null 2>&1 && encrypted[$(basename "$f")]=1
done

# The lines a run shows after it delivered its output.
WARNINGS='could not be replaced|is a picture without text|are pictures without text|holds? text that only shows|may keep (its|their) text hidden|pictures? written inside|keeps? a gray box over|a small copy could not be made'
export WARNINGS

# One conversion: veltrum on input $1 to output $2 in mode $3
# (gray|none|compact); writes "<input> <output> <mode> <exit status>" to
# standard output, the status "w" for warnings after a delivered output.
convert() {
  local in="$1" out="$2" mode="$3" extra=() err rc
  [ "$mode" = none ] && extra=(/noother)
  [ "$mode" = compact ] && extra=(/compact)
  err=$("$bin/veltrum" /in "$in" /out "$out" "${extra[@]}" 2>&1 >/dev/null)
  rc=$?
  [ -n "$err" ] && printf '%s\n' "$err" >>"$scratch/logs/messages.txt"
  if [ $rc = 0 ] && [ -n "$err" ] && ! grep -vqE "$WARNINGS" <<<"$err"; then rc=w; fi
  echo "$in $out $mode $rc"
}
export -f convert
export bin scratch

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Judges the results listed in file $1.
check_results() {
  local in out mode rc name
  while read -r in out mode rc; do
    name="$(basename "$in")"
    if [ "$rc" = 0 ] || [ "$rc" = w ]; then
      [ -f "$out" ] || { fail "$name $mode: exit $rc but no output"; continue; }
      if [ "$mode" = compact ]; then
        [ "$(head -c 5 "$out")" = "%PDF-" ] || fail "$name compact: no header"
        qpdf --check "$out" >/dev/null 2>&1
        local q=$? before=${input_check[$name]}
        if [ "$before" = 0 ] && [ $q != 0 ]; then fail "$name compact: input clean, output qpdf status $q"; fi
        if [ "$before" = 3 ] && [ $q = 2 ]; then fail "$name compact: input readable, output qpdf status 2"; fi
      elif [ "$mode" = none ]; then
        [ "$(stat -c %s "$out")" = "$(stat -c %s "$in")" ] || fail "$name none: length changed"
      else
        cmp -s -n "$(stat -c %s "$in")" "$in" "$out" || fail "$name gray: the input is not the output's prefix"
        [ "$(stat -c %s "$out")" -gt "$(stat -c %s "$in")" ] || fail "$name gray: nothing appended"
        qpdf --check "$out" >/dev/null 2>&1
        local q=$? before=${input_check[$name]}
        if [ "$before" = 0 ] && [ $q != 0 ]; then fail "$name gray: input clean, output qpdf status $q"; fi
        if [ "$before" = 3 ] && [ $q = 2 ]; then fail "$name gray: input readable, output qpdf status 2"; fi
      fi
    elif [ "$rc" = 1 ]; then
      [ -e "$out" ] && fail "$name $mode: a message was shown but an output exists"
    else
      fail "$name $mode: exit status $rc (crash?)"
    fi
  done < "$1"
}

check_folder() {
  local left
  left=$(find "$docs" "$scratch/out" -name '*veltrum-*.tmp' | wc -l)
  [ "$left" = 0 ] || fail "$1: $left temporary files left behind"
  (cd "$docs" && sha256sum --quiet -c "$scratch/inputs.sha256") || fail "$1: an input was changed"
}

list_jobs() {  # $1: output name suffix
  for f in "$docs"/*.pdf; do
    b="$(basename "$f" .pdf)"
    echo "$f $scratch/out/$b-$1-gray.pdf gray"
    echo "$f $scratch/out/$b-$1-none.pdf none"
    echo "$f $scratch/out/$b-$1-compact.pdf compact"
  done
}

mkdir -p "$scratch/out"
printf '%-34s %8s %10s %9s\n' phase runs seconds outputs

t0=$(now)
list_jobs seq | while read -r in out mode; do convert "$in" "$out" "$mode"; done > "$scratch/seq.txt"
t1=$(now)
check_results "$scratch/seq.txt"
check_folder "one after another"
printf '%-34s %8s %10s %9s\n' "one after another" "$(wc -l < "$scratch/seq.txt")" "$(elapsed "$t0" "$t1")" \
  "$(grep -cE ' (0|w)$' "$scratch/seq.txt")"

t0=$(now)
list_jobs par | xargs -P "$jobs" -L 1 bash -c 'convert "$0" "$1" "$2"' > "$scratch/par.txt"
t1=$(now)
check_results "$scratch/par.txt"
check_folder "parallel"
printf '%-34s %8s %10s %9s\n' "$jobs processes in parallel" "$(wc -l < "$scratch/par.txt")" "$(elapsed "$t0" "$t1")" \
  "$(grep -cE ' (0|w)$' "$scratch/par.txt")"
# Parallel runs must give the very bytes of the sequential ones.
while read -r in out mode rc; do
  seq_out="${out/-par-/-seq-}"
  [ -n "${encrypted[$(basename "$in")]:-}" ] && [ "$mode" != none ] && continue
  if [ -f "$out" ] || [ -f "$seq_out" ]; then
    cmp -s "$out" "$seq_out" || fail "$(basename "$out"): differs from the run one after another"
  fi
done < "$scratch/par.txt"

# Many processes replace one output at once (/overwrite), each from another
# input: the output must end up exactly one of the complete outputs.
mapfile -t small < <(find "$docs" -name 'g*.pdf' | sort | head -n $((jobs * 4)))
shared="$scratch/out/shared.pdf"
t0=$(now)
for round in 1 2 3; do
  printf '%s\n' "${small[@]}" | xargs -P "$jobs" -I{} "$bin/veltrum" /in {} /out "$shared" /overwrite \
    2>>"$scratch/logs/messages.txt"
  match=""
  for f in "${small[@]}"; do
    b="$(basename "$f" .pdf)"
    cmp -s "$shared" "$scratch/out/$b-seq-gray.pdf" && match="$b"
  done
  [ -n "$match" ] || fail "same output, round $round: the result is none of the complete outputs"
done
t1=$(now)
check_folder "same output"
printf '%-34s %8s %10s %9s\n' "$jobs processes, one output" "$((3 * ${#small[@]}))" "$(elapsed "$t0" "$t1")" 1

echo "messages shown: $(sort "$scratch/logs/messages.txt" | uniq -c | sort -rn | head -5 | sed 's/^ */  /')"
if [ $failures -gt 0 ]; then
  echo "stress: $failures failures"
  exit 1
fi
echo "stress: all checks passed"
