#!/usr/bin/env bash
# Times `tapestry-render text --png` against Debian's ansilove on the same
# art files, side by side in one run, whole processes, and then the batch.
#
#   bench/render_vs_ansilove.sh [TAPESTRY_RENDER] [CORPUS_DIR] [RUNS]
#
# TAPESTRY_RENDER defaults to build/tapestry-render, CORPUS_DIR to the shared
# corpus next to the source tree, RUNS (per file and tool) to 3.
#
# Per file: every .ans file of the corpus (ansilove picks its loader by the
# extension), the two tools run in turn, A B A B ..., each figure the
# fastest of the runs, in CPU time and in wall time (process start-up and
# PNG writing included), then the ratio ansilove / tapestry-render, the
# median and the worst ratio, and the PNG bytes per pixel of both and their
# ratio.
#
# The batch: every file of the corpus, the members of its zip archives
# included, in one `tapestry-render text --each --png-dir` against ansilove
# run once per file over the same files with `xargs -P2`: files per second.
#
# ansilove is a measuring tool only; install it with `apt-get install
# ansilove` to run this.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
render=${1:-$here/build/tapestry-render}
corpus=${2:-$here/../shared/corpus}
runs=${3:-3}

if [[ ! -x $render ]]; then echo "no tapestry-render at $render (build it first)" >&2; exit 2; fi
if ! command -v ansilove >/dev/null; then
  echo "ansilove is not installed (apt-get install ansilove); nothing to compare" >&2
  exit 2
fi
if [[ ! -d $corpus ]]; then echo "no corpus at $corpus; nothing to compare"; exit 0; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Microseconds since the epoch, without starting a process.
now_us() { local t=${EPOCHREALTIME/./}; echo "${t#0}"; }

echo "== per file: fastest of $runs runs each, in turn; CPU time (user + system) and wall time"
# Python starts each run with posix_spawn and reaps it with wait4, which
# gives the child's own CPU time to the microsecond: on a shared machine that
# figure moves much less than wall time, and neither includes a shell's fork.
python3 - "$render" "$corpus" "$runs" "$work" <<'PY'
import os, statistics, struct, sys, time
render, corpus, runs, work = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]

def run(argv):
    devnull = [(os.POSIX_SPAWN_OPEN, 1, "/dev/null", os.O_WRONLY, 0),
               (os.POSIX_SPAWN_OPEN, 2, "/dev/null", os.O_WRONLY, 0)]
    start = time.perf_counter()
    pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=devnull)
    _, _, usage = os.wait4(pid, 0)
    return usage.ru_utime + usage.ru_stime, time.perf_counter() - start

def bytes_per_pixel(path):
    with open(path, "rb") as f:
        head = f.read(24)
    width, height = struct.unpack(">II", head[16:24])
    return os.path.getsize(path) / (width * height)

files = []
for folder, _, names in os.walk(corpus):
    files += [os.path.join(folder, n) for n in names if n.lower().endswith(".ans")]
files.sort()
ours, theirs = os.path.join(work, "t.png"), os.path.join(work, "a.png")
print(f"{'file':40} {'cpu ours':>9} {'theirs':>9} {'ratio':>6} {'wall ours':>9} {'theirs':>9} {'ratio':>6} "
      f"{'B/px ours':>9} {'theirs':>8} {'size':>5}")
cpu_ratios, wall_ratios, sizes = [], [], []
for path in files:
    best = {"t": [1e9, 1e9], "a": [1e9, 1e9]}
    for _ in range(runs):
        for tool, argv in (("t", [render, "text", "--png", ours, path]), ("a", ["ansilove", "-o", theirs, path])):
            cpu, wall = run(argv)
            best[tool][0] = min(best[tool][0], cpu)
            best[tool][1] = min(best[tool][1], wall)
    cpu_ratio = best["a"][0] / best["t"][0]
    wall_ratio = best["a"][1] / best["t"][1]
    size = bytes_per_pixel(ours) / bytes_per_pixel(theirs)
    cpu_ratios.append(cpu_ratio)
    wall_ratios.append(wall_ratio)
    sizes.append(size)
    name = os.path.relpath(path, corpus)[:40]
    print(f"{name:40} {best['t'][0]*1e3:7.2f}ms {best['a'][0]*1e3:7.2f}ms {cpu_ratio:5.1f}x "
          f"{best['t'][1]*1e3:7.2f}ms {best['a'][1]*1e3:7.2f}ms {wall_ratio:5.1f}x "
          f"{bytes_per_pixel(ours):9.5f} {bytes_per_pixel(theirs):8.5f} {size:4.2f}x")
if files:
    for what, ratios in (("CPU", cpu_ratios), ("wall", wall_ratios)):
        print(f"{len(files)} files, {what} time: median {statistics.median(ratios):.1f}x, worst {min(ratios):.1f}x, "
              f"{sum(r < 10 for r in ratios)} below 10x")
    print(f"PNG bytes per pixel: median {statistics.median(sizes):.2f}x ansilove's, at most {max(sizes):.2f}x")
print("ratio = ansilove / tapestry-render (above 1: tapestry-render is faster)")
PY

echo
echo "== the batch: every corpus file, zip members included"
mkdir -p "$work/in" "$work/out-t"
n=0
while IFS= read -r -d '' file; do
  n=$((n + 1))
  case ${file,,} in
    *.zip)
      mkdir -p "$work/zip$n"
      unzip -qq -o "$file" -d "$work/zip$n" 2>/dev/null || true
      ;;
  esac
  # ansilove writes its picture beside the input, so both tools read copies.
  cp "$file" "$work/in/$n-$(basename "$file")"
done < <(find "$corpus" -type f -print0 | sort -z)
while IFS= read -r -d '' file; do
  n=$((n + 1))
  cp "$file" "$work/in/$n-$(basename "$file")"
done < <(find "$work"/zip* -type f -print0 2>/dev/null | sort -z)
find "$work/in" -type f ! -name '*.png' -print0 | sort -z >"$work/list"
count=$(tr -cd '\0' <"$work/list" | wc -c)

start=$(now_us)
xargs -0 -P2 -n1 ansilove -q <"$work/list" >/dev/null 2>&1 || true
a_us=$(($(now_us) - start))
start=$(now_us)
xargs -0 "$render" text --each --png-dir "$work/out-t" <"$work/list" 2>/dev/null || true
t_us=$(($(now_us) - start))
made=$(find "$work/out-t" -name '*.png' | wc -l)
printf '%d files (%d pictures made): tapestry-render --each %.0f files/s, ansilove with xargs -P2 %.0f files/s: %.1fx\n' \
  "$count" "$made" "$(bc -l <<<"$count * 1000000 / $t_us")" "$(bc -l <<<"$count * 1000000 / $a_us")" \
  "$(bc -l <<<"$a_us / $t_us")"
