#!/usr/bin/env bash
# Times `tapestry-render text --png` against Debian's ansilove on the same art
# files, side by side in one run, and prints the per-file ratio.
#
#   bench/render_vs_ansilove.sh [TAPESTRY_RENDER] [CORPUS_DIR] [RUNS]
#
# TAPESTRY_RENDER defaults to build/tapestry-render, CORPUS_DIR to the shared
# corpus next to the source tree, RUNS (per file and tool) to 5. Each figure
# is the best of the runs, in milliseconds of wall time, process start-up
# and PNG writing included. Only ANSI files (.ans) are compared, since
# ansilove picks its loader by the extension.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
render=${1:-$here/build/tapestry-render}
corpus=${2:-$here/../shared/corpus}
runs=${3:-5}

if [[ ! -x $render ]]; then echo "no tapestry-render at $render (build it first)" >&2; exit 2; fi
if ! command -v ansilove >/dev/null; then echo "ansilove is not installed" >&2; exit 2; fi
if [[ ! -d $corpus ]]; then echo "no corpus at $corpus; nothing to compare"; exit 0; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Best wall time of $runs runs of the command, in microseconds.
best_us() {
  local best=-1 start end took
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    took=$(((end - start) / 1000))
    if ((best < 0 || took < best)); then best=$took; fi
  done
  echo "$best"
}

printf '%-44s %10s %10s %7s\n' file tapestry ansilove ratio
total_t=0
total_a=0
count=0
while IFS= read -r -d '' file; do
  t=$(best_us "$render" text --png "$work/t.png" "$file")
  a=$(best_us ansilove -o "$work/a.png" "$file")
  total_t=$((total_t + t))
  total_a=$((total_a + a))
  count=$((count + 1))
  name=${file#"$corpus"/}
  printf '%-44s %8.2fms %8.2fms %6.2fx\n' "${name:0:44}" "$(bc -l <<<"$t/1000")" "$(bc -l <<<"$a/1000")" \
    "$(bc -l <<<"$a/$t")"
done < <(find "$corpus" -type f -iname '*.ans' -print0 | sort -z)

if ((count > 0)); then
  printf '%-44s %8.2fms %8.2fms %6.2fx\n' "total ($count files)" "$(bc -l <<<"$total_t/1000")" \
    "$(bc -l <<<"$total_a/1000")" "$(bc -l <<<"$total_a/$total_t")"
fi
echo "ratio = ansilove time / tapestry-render time (above 1: tapestry-render is faster)"
