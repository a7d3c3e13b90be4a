#!/usr/bin/env bash
# Times `tapestry-render mini --png` as a thumbnail maker against the usual
# pipeline, Debian's ansilove to a full-size PNG and then ImageMagick's
# `convert -resize 80x`, whole processes, side by side in one run, and
# prints the ratio per file. The aim is a ratio of at least 10 on every file;
# files below it are marked.
#
#   bench/mini_vs_ansilove.sh [TAPESTRY_RENDER] [CORPUS_DIR] [RUNS]
#
# TAPESTRY_RENDER defaults to build/tapestry-render, CORPUS_DIR to the shared
# corpus next to the source tree, RUNS (per file and tool) to 5. Each figure
# is the best of the runs, in milliseconds of wall time, process start-up and
# PNG writing included; the two tools alternate run by run, so a busy moment
# of the machine falls on both. Only ANSI files (.ans) are compared, since
# ansilove picks its loader by the extension. ImageMagick is called by its
# Debian binary's own name when that exists (set CONVERT to choose another).
# The clock is bash's own EPOCHREALTIME (bash 5): reading it starts no
# process, so the figures hold only the tools' time.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
render=${1:-$here/build/tapestry-render}
corpus=${2:-$here/../shared/corpus}
runs=${3:-5}
aim=10

if [[ ! -x $render ]]; then echo "no tapestry-render at $render (build it first)" >&2; exit 2; fi
if ! command -v ansilove >/dev/null; then
  echo "ansilove is not installed (Debian: apt-get install ansilove); nothing to compare" >&2
  exit 2
fi
convert=${CONVERT:-$(command -v convert-im6.q16 || command -v convert || true)}
if [[ -z $convert ]]; then
  echo "ImageMagick's convert is not installed (Debian: apt-get install imagemagick); nothing to compare" >&2
  exit 2
fi
if [[ ! -d $corpus ]]; then echo "no corpus at $corpus; nothing to compare"; exit 0; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT


ours() { "$render" mini --png "$work/ours.png" "$1"; }
usual() { ansilove -o "$work/full.png" "$1" && "$convert" "$work/full.png" -resize 80x "$work/usual.png"; }

printf '%-44s %10s %10s %8s\n' file tapestry usual ratio
total_t=0
total_u=0
count=0
below=0
while IFS= read -r -d '' file; do
  best_t=-1
  best_u=-1
  for ((i = 0; i < runs; i++)); do
    start=${EPOCHREALTIME/[.,]/}; ours "$file" >/dev/null 2>&1 || true; end=${EPOCHREALTIME/[.,]/}
    took=$((10#$end - 10#$start))
    if ((best_t < 0 || took < best_t)); then best_t=$took; fi
    start=${EPOCHREALTIME/[.,]/}; usual "$file" >/dev/null 2>&1 || true; end=${EPOCHREALTIME/[.,]/}
    took=$((10#$end - 10#$start))
    if ((best_u < 0 || took < best_u)); then best_u=$took; fi
  done
  total_t=$((total_t + best_t))
  total_u=$((total_u + best_u))
  count=$((count + 1))
  ratio=$(bc -l <<<"$best_u/$best_t")
  mark=""
  if (($(bc <<<"$ratio < $aim"))); then mark=" below $aim"; below=$((below + 1)); fi
  name=${file#"$corpus"/}
  printf '%-44s %8.2fms %8.2fms %7.1fx%s\n' "${name:0:44}" "$(bc -l <<<"$best_t/1000")" \
    "$(bc -l <<<"$best_u/1000")" "$ratio" "$mark"
done < <(find "$corpus" -type f -iname '*.ans' -print0 | sort -z)

if ((count > 0)); then
  printf '%-44s %8.2fms %8.2fms %7.1fx\n' "total ($count files)" "$(bc -l <<<"$total_t/1000")" \
    "$(bc -l <<<"$total_u/1000")" "$(bc -l <<<"$total_u/$total_t")"
  echo "ratio = usual pipeline's time / tapestry-render mini's time; $below of $count files below ${aim}x"
fi
