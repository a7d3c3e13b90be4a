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
# fastest of the runs in wall time (process start-up and PNG writing
# included), then the ratio ansilove / tapestry-render, the median and the
# worst ratio, and the PNG bytes per pixel of both and their ratio.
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

# Wall time of one run of the command, in microseconds.
time_us() {
  local start end
  start=$(now_us)
  "$@" >/dev/null 2>&1 || true
  end=$(now_us)
  echo $((end - start))
}

# The PNG's bytes per pixel, from its size and the IHDR's width and height.
bytes_per_pixel() {
  local size w h
  size=$(stat -c %s "$1")
  read -r w h < <(od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  bc -l <<<"$size / ($w * $h)"
}

echo "== per file: fastest of $runs runs each, wall time, in turn"
printf '%-40s %9s %9s %7s %10s %10s %6s\n' file tapestry ansilove ratio 'B/px ours' 'B/px theirs' size
ratios=()
sizes=()
below=0
while IFS= read -r -d '' file; do
  best_t=-1
  best_a=-1
  for ((i = 0; i < runs; i++)); do
    t=$(time_us "$render" text --png "$work/t.png" "$file")
    a=$(time_us ansilove -o "$work/a.png" "$file")
    if ((best_t < 0 || t < best_t)); then best_t=$t; fi
    if ((best_a < 0 || a < best_a)); then best_a=$a; fi
  done
  ratio=$(bc -l <<<"$best_a / $best_t")
  ours=$(bytes_per_pixel "$work/t.png")
  theirs=$(bytes_per_pixel "$work/a.png")
  size=$(bc -l <<<"$ours / $theirs")
  ratios+=("$ratio")
  sizes+=("$size")
  if (($(bc <<<"$ratio < 10"))); then below=$((below + 1)); fi
  name=${file#"$corpus"/}
  printf '%-40s %7.2fms %7.2fms %6.1fx %10.5f %10.5f %5.2fx\n' "${name:0:40}" "$(bc -l <<<"$best_t/1000")" \
    "$(bc -l <<<"$best_a/1000")" "$ratio" "$ours" "$theirs" "$size"
done < <(find "$corpus" -type f -iname '*.ans' -print0 | sort -z)

if ((${#ratios[@]} > 0)); then
  median=$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}')
  worst=$(printf '%s\n' "${ratios[@]}" | sort -g | head -1)
  biggest=$(printf '%s\n' "${sizes[@]}" | sort -g | tail -1)
  printf '%d files: median %.1fx, worst %.1fx, %d below 10x; PNG bytes per pixel at most %.2fx ansilove'"'"'s\n' \
    "${#ratios[@]}" "$median" "$worst" "$below" "$biggest"
fi
echo "ratio = ansilove time / tapestry-render time (above 1: tapestry-render is faster)"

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
