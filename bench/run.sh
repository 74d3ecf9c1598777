#!/usr/bin/env bash
# Times veltrum (gray box and nothing modes) against `cat in > out` (GNU cat
# lets the kernel copy on one core), `cp --reflink=never` and `qpdf in out`, on
# two generated documents of over 200 MB (classic cross-reference table and
# cross-reference stream; each in the page cache as after a read from disk),
# in one run, every command repeated and interleaved.
# Reports median wall times (the shell's microsecond clock around each command,
# every run after a sync)
# and the ratios to cat, cp and qpdf, the same for cat and veltrum replacing an
# output that exists already, and peak memory
# split into private (anonymous) and file-backed memory, sampled from
# /proc/PID/smaps_rollup in one extra run of each command (sampling costs time,
# so it is kept out of the timed runs). Then times veltrum and cat at 100, 200
# and 400 MB (classic table) to show how the time grows with the size.
#
# Usage: bench/run.sh [repetitions]      (default 5)
# Env:   VELTRUM_NATIVE_BIN  folder of the native veltrum (default build/native)
#        BENCH_DIR           scratch folder (default a new one under $TMPDIR or /tmp)
#        BENCH_MEGABYTES     size of each generated document (default 210)
#        BENCH_SIZES         sizes of the growth rows in MB (default "100 200 400"; empty: none)
#        BENCH_PHOTO_MEGABYTES  size of the two documents whose bytes are 90 % pictures,
#                            on which the small copy (/compact) is timed in every
#                            replacement mode (default 200; empty: none)
# The small copy (/compact) is timed on the two documents above as well.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
src="$(cd "$here/.." && pwd)"
reps="${1:-5}"
bin="${VELTRUM_NATIVE_BIN:-$src/build/native}"
megabytes="${BENCH_MEGABYTES:-210}"
sizes="${BENCH_SIZES-100 200 400}"
photo_megabytes="${BENCH_PHOTO_MEGABYTES-200}"

[ -x "$bin/veltrum" ] || { echo "no veltrum at $bin (build it: cmake --preset native && cmake --build build/native)" >&2; exit 2; }
for tool in qpdf python3 awk; do
  command -v "$tool" >/dev/null || { echo "missing $tool (tools/install-packages.sh installs it)" >&2; exit 2; }
done

scratch="${BENCH_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/veltrum-bench.XXXXXX")}"
mkdir -p "$scratch/config/veltrum"
[ -n "${BENCH_DIR:-}" ] || trap 'rm -rf "$scratch"' EXIT
# No settings file: veltrum starts in the gray box mode; /noother picks nothing.
export XDG_CONFIG_HOME="$scratch/config" HOME="$scratch/config"
# The transparent gray box is a setting: a settings folder of its own.
mkdir -p "$scratch/tconfig/veltrum"
printf '%s\n' '[HKEY_CURRENT_USER\Software\Quorrel Software\veltrum]' '"ReplaceObject"="tgraybox"' \
  > "$scratch/tconfig/veltrum/registry.reg"
results="$scratch/results.tsv"
memory="$scratch/memory.tsv"
growth="$scratch/growth.tsv"
replacing="$scratch/replacing.tsv"
photos="$scratch/photos.tsv"
: > "$photos"
: > "$replacing"
: > "$results"
: > "$memory"
: > "$growth"

# A document as after a read from disk: its cached pages dropped, then read
# once. The generator's small writes leave it cached in small pieces, which
# make the kernel's copy (so cat) far slower than a document read from disk.
from_disk() {
  sync
  python3 -c 'import os, sys
fd = os.open(sys.argv[1], os.O_RDONLY); os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED); os.close(fd)' "$1"
  cat "$1" > /dev/null
}
make_doc() {  # file xref megabytes [picture share]
  [ -f "$1" ] || python3 "$here/make_big_pdf.py" "$1" --xref "$2" --megabytes "$3" --picture-share "${4:-1}" >&2
  from_disk "$1"
}
for xref in table stream; do make_doc "$scratch/big-$xref.pdf" "$xref" "$megabytes"; done
out="$scratch/out.pdf"

# The command of a label, into the array cmd: each reads $doc and writes $out.
command_of() {
  case "$1" in
    cat) cmd=(sh -c 'cat "$1" > "$2"' sh "$doc" "$out") ;;
    cp) cmd=(cp --reflink=never "$doc" "$out") ;;
    "veltrum graybox") cmd=("$bin/veltrum" /in "$doc" /out "$out") ;;
    "veltrum none") cmd=("$bin/veltrum" /in "$doc" /out "$out" /noother) ;;
    "veltrum graybox compact") cmd=("$bin/veltrum" /in "$doc" /out "$out" /compact) ;;
    "veltrum tgraybox compact") cmd=(env XDG_CONFIG_HOME="$scratch/tconfig" "$bin/veltrum" /in "$doc" /out "$out" /compact) ;;
    "veltrum none compact") cmd=("$bin/veltrum" /in "$doc" /out "$out" /noother /compact) ;;
    qpdf) cmd=(qpdf "$doc" "$out") ;;
  esac
}
labels=(cat cp "veltrum graybox" "veltrum none" "veltrum graybox compact" "veltrum none compact" qpdf)
compact_labels=(cat "veltrum graybox compact" "veltrum tgraybox compact" "veltrum none compact")

# Runs cmd once, timed by the shell's clock (microseconds), and appends
# key, label, seconds, input and output size to file.
time_command() {
  local file="$1" key="$2" label="$3" start end
  # Earlier runs' outputs written out first: their write-out would otherwise
  # go on during this run (ext4 starts it when cat truncates a file, or when a
  # rename replaces one) and hold up its file system calls.
  sync
  start=$EPOCHREALTIME
  "${cmd[@]}" >/dev/null 2>&1
  end=$EPOCHREALTIME
  [ -f "$out" ] || { echo "$label wrote no output for $doc" >&2; exit 1; }
  printf '%s\t%s\t%s\t%s\t%s\n' "$key" "$label" "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')" \
    "$(stat -c %s "$doc")" "$(stat -c %s "$out")" >> "$file"
}

# One timed run: file to append to, key, label. The output is removed before
# and after, so every command writes a new file.
measure() {
  rm -f "$out"
  command_of "$3"
  time_command "$@"
  rm -f "$out"
}

# One timed run that replaces the output the same command wrote just before
# (in a run that is not timed; on disk by then, as an older file is): cat
# truncates it, veltrum (/overwrite) puts a new file in its place.
measure_replacing() {
  rm -f "$out"
  command_of "$3"
  [ "$3" = cat ] || cmd+=(/overwrite)
  "${cmd[@]}" >/dev/null 2>&1
  time_command "$@"
  rm -f "$out"
}

# Peak private (Anonymous) and file-backed (Rss - Anonymous) memory of one
# run, sampled every millisecond from /proc/PID/smaps_rollup.
sample_memory() {
  local key="$1" label="$2"
  rm -f "$out"
  command_of "$label"
  [ "$label" = cat ] && cmd=(sh -c 'exec cat "$1" > "$2"' sh "$doc" "$out")  # sample cat, not the shell
  python3 - "$key" "$label" "${cmd[@]}" >> "$memory" <<'EOF'
import subprocess, sys, time
key, label, cmd = sys.argv[1], sys.argv[2], sys.argv[3:]
p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
anon = filebacked = 0
while p.poll() is None:
    try:
        fields = {}
        for line in open("/proc/%d/smaps_rollup" % p.pid):
            parts = line.split()
            if len(parts) >= 2 and parts[1].isdigit():
                fields[parts[0].rstrip(":")] = int(parts[1]) * 1024
        anon = max(anon, fields.get("Anonymous", 0))
        filebacked = max(filebacked, fields.get("Rss", 0) - fields.get("Anonymous", 0))
    except (OSError, ValueError):
        pass
    time.sleep(0.001)
print("%s\t%s\t%d\t%d" % (key, label, anon, filebacked))
EOF
  rm -f "$out"
}

# The commands of a list in another order for each repetition (rotated by
# rep): on this virtual machine, memory freed by deleting a large file goes
# back to the host a moment later, and the run that falls on that moment
# pays for fresh pages (0.1 to 0.3 s for 220 MB); in a fixed order it would
# always be the same command.
rotated() {
  local n=$# k=$(( rep % $# )) i
  for (( i = 0; i < n; i++ )); do
    local j=$(( (i + k) % n + 1 ))
    printf '%s\n' "${!j}"
  done
}
for rep in $(seq 1 "$reps"); do
  for xref in table stream; do
    doc="$scratch/big-$xref.pdf"
    while IFS= read -r label; do measure "$results" "$xref" "$label"; done < <(rotated "${labels[@]}")
    while IFS= read -r label; do measure_replacing "$replacing" "$xref" "$label"; done \
      < <(rotated cat "veltrum graybox" "veltrum none")
  done
  echo "repetition $rep of $reps done" >&2
done
for xref in table stream; do
  doc="$scratch/big-$xref.pdf"
  for label in "${labels[@]}"; do sample_memory "$xref" "$label"; done
done

if [ -n "$photo_megabytes" ]; then
  for xref in table stream; do
    make_doc "$scratch/photos-$xref.pdf" "$xref" "$photo_megabytes" 0.9
    from_disk "$scratch/photos-$xref.pdf"
  done
  for rep in $(seq 1 "$reps"); do
    for xref in table stream; do
      doc="$scratch/photos-$xref.pdf"
      while IFS= read -r label; do measure "$photos" "$xref" "$label"; done < <(rotated "${compact_labels[@]}")
    done
  done
  for xref in table stream; do
    doc="$scratch/photos-$xref.pdf"
    for label in "${compact_labels[@]}"; do sample_memory "photos-$xref" "$label"; done
  done
fi

for mb in $sizes; do make_doc "$scratch/grow-$mb.pdf" table "$mb"; done
for rep in $(seq 1 "$reps"); do
  for mb in $sizes; do
    doc="$scratch/grow-$mb.pdf"
    while IFS= read -r label; do measure "$growth" "$mb" "$label"; done < <(rotated cat "veltrum graybox" "veltrum none")
  done
done

python3 - "$results" "$memory" "$growth" "$reps" "$replacing" "$photos" <<'EOF'
import statistics, sys
rows = [l.rstrip("\n").split("\t") for l in open(sys.argv[1])]
replacing = [l.rstrip("\n").split("\t") for l in open(sys.argv[5]) if l.strip()]
mem = {(r[0], r[1]): (int(r[2]), int(r[3])) for r in (l.rstrip("\n").split("\t") for l in open(sys.argv[2]))}
growth = [l.rstrip("\n").split("\t") for l in open(sys.argv[3]) if l.strip()]
reps = sys.argv[4]
labels = ["cat", "cp", "veltrum graybox", "veltrum none", "veltrum graybox compact", "veltrum none compact", "qpdf"]
photos = [l.rstrip("\n").split("\t") for l in open(sys.argv[6]) if l.strip()]
MiB = 1024 * 1024
print("median of %s runs; memory: peak of one sampled run (private = anonymous memory, "
      "file-backed = mapped file pages resident)" % reps)
print()
print("| xref | command | median s | / cat | / cp | / qpdf | private MiB | file-backed MiB | output MB |")
print("|---|---|---:|---:|---:|---:|---:|---:|---:|")
for variant in ("table", "stream"):
    med, size, outsz = {}, {}, {}
    for label in labels:
        mine = [r for r in rows if r[0] == variant and r[1] == label]
        med[label] = statistics.median(float(r[2]) for r in mine)
        size[label] = int(mine[0][3])
        outsz[label] = int(mine[0][4])
    ratio = lambda a, b: "%.2f" % (a / b) if b > 0 else "-"
    for label in labels:
        anon, filebacked = mem.get((variant, label), (0, 0))
        print("| %s | %s | %.3f | %s | %s | %s | %.1f | %.1f | %.1f |" % (
            variant, label, med[label], ratio(med[label], med["cat"]), ratio(med[label], med["cp"]),
            ratio(med[label], med["qpdf"]), anon / MiB, filebacked / MiB, outsz[label] / 1e6))
    print("| %s | (input: %.1f MB) | | | | | | | |" % (variant, size["cat"] / 1e6))
if replacing:
    print()
    print("Replacing the output the same command wrote just before (cat truncates it, veltrum /overwrite "
          "puts a new file in its place), median of %s runs:" % reps)
    print()
    print("| xref | command | median s | / cat |")
    print("|---|---|---:|---:|")
    for variant in ("table", "stream"):
        med = {}
        for label in ("cat", "veltrum graybox", "veltrum none"):
            med[label] = statistics.median(float(r[2]) for r in replacing if r[0] == variant and r[1] == label)
        for label in ("cat", "veltrum graybox", "veltrum none"):
            print("| %s | %s | %.3f | %.2f |" % (variant, label, med[label], med[label] / med["cat"]))
if growth:
    print()
    print("Growth with size (classic table), median of %s runs:" % reps)
    print()
    print("| input MB | cat s | veltrum graybox s | / cat | s per 100 MB | veltrum none s | / cat | s per 100 MB |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|")
    for key in sorted({r[0] for r in growth}, key=float):
        med = {}
        for label in ("cat", "veltrum graybox", "veltrum none"):
            med[label] = statistics.median(float(r[2]) for r in growth if r[0] == key and r[1] == label)
        mb = int([r for r in growth if r[0] == key][0][3]) / 1e6
        print("| %.1f | %.3f | %.3f | %.2f | %.3f | %.3f | %.2f | %.3f |" % (
            mb, med["cat"], med["veltrum graybox"], med["veltrum graybox"] / med["cat"],
            med["veltrum graybox"] / mb * 100, med["veltrum none"], med["veltrum none"] / med["cat"],
            med["veltrum none"] / mb * 100))
if photos:
    print()
    print("The small copy (/compact) of documents whose bytes are 90 %% pictures, median of %s runs:" % reps)
    print()
    print("| xref | command | median s | / cat | private MiB | output MB |")
    print("|---|---|---:|---:|---:|---:|")
    labels_here = ["cat", "veltrum graybox compact", "veltrum tgraybox compact", "veltrum none compact"]
    for variant in ("table", "stream"):
        med = {}
        for label in labels_here:
            mine = [r for r in photos if r[0] == variant and r[1] == label]
            med[label] = (statistics.median(float(r[2]) for r in mine), int(mine[0][3]), int(mine[0][4]))
        for label in labels_here:
            anon = mem.get(("photos-" + variant, label), (0, 0))[0]
            print("| %s | %s | %.3f | %.2f | %.1f | %.1f |" % (variant, label, med[label][0],
                  med[label][0] / med["cat"][0], anon / MiB, med[label][2] / 1e6))
        print("| %s | (input: %.1f MB) | | | | |" % (variant, med["cat"][1] / 1e6))
EOF
