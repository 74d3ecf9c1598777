#!/usr/bin/env bash
# Times veltrum (gray box and nothing modes) against `cat in > out`, the floor
# of reading and writing the same bytes, and `qpdf in out`, on two generated
# documents of over 200 MB (classic cross-reference table and cross-reference
# stream), in one run, with every command repeated and interleaved. Reports
# median wall times, the ratios veltrum/cat and veltrum/qpdf, and peak memory
# (maximum resident set size) as a ratio to the file size. Median CPU times
# (user + system) are reported too: on a shared machine they move less than
# wall times. GNU cat copies inside the kernel (copy_file_range), so
# `dd bs=1M` is timed as well: the floor for a program that reads the bytes
# into its own memory and writes them out again.
#
# Usage: bench/run.sh [repetitions]      (default 5)
# Env:   VELTRUM_NATIVE_BIN  folder of the native veltrum (default build/native)
#        BENCH_DIR           scratch folder (default a new one under $TMPDIR or /tmp)
#        BENCH_MEGABYTES     size of each generated document (default 210)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
src="$(cd "$here/.." && pwd)"
reps="${1:-5}"
bin="${VELTRUM_NATIVE_BIN:-$src/build/native}"
megabytes="${BENCH_MEGABYTES:-210}"

[ -x "$bin/veltrum" ] || { echo "no veltrum at $bin (build it: cmake --preset native && cmake --build build/native)" >&2; exit 2; }
for tool in qpdf python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (tools/install-packages.sh installs it)" >&2; exit 2; }
done

scratch="${BENCH_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/veltrum-bench.XXXXXX")}"
mkdir -p "$scratch/config/veltrum"
[ -n "${BENCH_DIR:-}" ] || trap 'rm -rf "$scratch"' EXIT
# No settings file: veltrum starts in the gray box mode; /noother picks nothing.
export XDG_CONFIG_HOME="$scratch/config" HOME="$scratch/config"
results="$scratch/results.tsv"
: > "$results"

for xref in table stream; do
  doc="$scratch/big-$xref.pdf"
  [ -f "$doc" ] || python3 "$here/make_big_pdf.py" "$doc" --xref "$xref" --megabytes "$megabytes"
done

# One measured command: variant, label, command... ; the output file is
# removed before and after, so every command writes a new file.
measure() {
  local variant="$1" label="$2"; shift 2
  local out="$scratch/out.pdf" stats="$scratch/time.txt"
  rm -f "$out"
  /usr/bin/time -f "%e %U %S %M" -o "$stats" "$@" >/dev/null 2>&1
  local size; size=$(stat -c %s "$out")
  read -r secs user sys rss < "$stats"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$variant" "$label" "$secs" "$rss" "$(stat -c %s "$scratch/big-$variant.pdf")" \
    "$size" "$(python3 -c "print($user + $sys)")" >> "$results"
  rm -f "$out"
}

for rep in $(seq 1 "$reps"); do
  for xref in table stream; do
    doc="$scratch/big-$xref.pdf"
    out="$scratch/out.pdf"
    measure "$xref" cat sh -c 'cat "$1" > "$2"' sh "$doc" "$out"
    measure "$xref" "dd bs=1M" dd if="$doc" of="$out" bs=1M
    measure "$xref" "veltrum graybox" "$bin/veltrum" /in "$doc" /out "$out"
    measure "$xref" "veltrum none" "$bin/veltrum" /in "$doc" /out "$out" /noother
    # The same run with glibc backing large allocations by transparent huge
    # pages: shows what the first-touch page faults of the document block cost.
    measure "$xref" "veltrum graybox, huge pages" env GLIBC_TUNABLES=glibc.malloc.hugetlb=1 \
      "$bin/veltrum" /in "$doc" /out "$out"
    measure "$xref" qpdf qpdf "$doc" "$out"
  done
  echo "repetition $rep of $reps done" >&2
done

python3 - "$results" "$reps" <<'EOF'
import statistics, sys
rows = [l.rstrip("\n").split("\t") for l in open(sys.argv[1])]
reps = sys.argv[2]
labels = ["cat", "dd bs=1M", "veltrum graybox", "veltrum none", "veltrum graybox, huge pages", "qpdf"]
print("median of %s runs; peak memory = maximum resident set size" % reps)
print("| xref | command | median s | / cat | / qpdf | CPU s | CPU / cat | peak MB | peak / file size | output MB |")
print("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|")
for variant in ("table", "stream"):
    med, cpu, rss, size, outsz = {}, {}, {}, {}, {}
    for label in labels:
        mine = [r for r in rows if r[0] == variant and r[1] == label]
        med[label] = statistics.median(float(r[2]) for r in mine)
        cpu[label] = statistics.median(float(r[6]) for r in mine)
        rss[label] = max(int(r[3]) for r in mine) * 1024
        size[label] = int(mine[0][4])
        outsz[label] = int(mine[0][5])
    for label in labels:
        ratio = lambda a, b: "%.2f" % (a / b) if b > 0 else "-"
        print("| %s | %s | %.3f | %s | %s | %.2f | %s | %.1f | %.3f | %.1f |" % (
            variant, label, med[label], ratio(med[label], med["cat"]), ratio(med[label], med["qpdf"]),
            cpu[label], ratio(cpu[label], cpu["cat"]), rss[label] / 1e6, rss[label] / size[label], outsz[label] / 1e6))
    print("| %s | (input: %.1f MB) | | | | | | | | |" % (variant, size["cat"] / 1e6))
EOF
