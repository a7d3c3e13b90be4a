#!/usr/bin/env bash
# Measures how long the real window takes to come up: from the start of the
# process to the window being shown, and to the first frame of the browser
# in it (the program's own start-up pause of 500 ms included). The window's
# contents are read with xwd every few milliseconds; the browser's frame is
# the picture the window settles on, and its time the first read showing it.
#
# Usage: bench/sdl_startup.sh [PROGRAM] [RUNS]
#   PROGRAM  defaults to build/tapestry beside this script's folder
#   RUNS     how many starts to time (default 5); the median is reported
#   TAPESTRY_STARTUP_DIR  the folder it browses (default: gallery/)
# Runs under xvfb-run with openbox and the x11 video driver.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
program="$(realpath "${1:-$here/../build/tapestry}")"
runs="${2:-5}"
folder="$(realpath "${TAPESTRY_STARTUP_DIR:-$here/../gallery}")"
[[ -x "$program" ]] || { echo "sdl_startup: no program at $program" >&2; exit 2; }
for tool in xvfb-run openbox xdotool xwd; do
  command -v "$tool" >/dev/null || { echo "sdl_startup: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done

workdir="$(mktemp -d)"
trap 'rm -rf "$workdir"' EXIT

cat >"$workdir/measure.sh" <<'INNER'
set -euo pipefail
program="$1"; folder="$2"; rc="$3"; out="$4"
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
openbox --config-file "$rc" >/dev/null 2>&1 &
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
start="$(now_ms)"
(cd "$folder" && exec env SDL_VIDEODRIVER=x11 "$program" >/dev/null 2>&1) &
pid=$!
window=""
while [[ -z "$window" ]]; do
  window="$(xdotool search --onlyvisible --class '^tapestry$' 2>/dev/null | tail -1)" || true
  (( $(now_ms) - start < 10000 )) || { echo "sdl_startup: no window" >&2; exit 1; }
done
shown="$(now_ms)"
# Read the window's picture until it has stayed the same for a second.
: >"$workdir/reads"
last=""; since="$(now_ms)"
while (( $(now_ms) - since < 1000 )); do
  sum="$(xwd -id "$window" -silent 2>/dev/null | md5sum | cut -c1-32)" || continue
  t="$(now_ms)"
  echo "$t $sum" >>"$workdir/reads"
  if [[ "$sum" != "$last" ]]; then last="$sum"; since="$t"; fi
done
first_browser="$(awk -v s="$last" '$2 == s { print $1; exit }' "$workdir/reads")"
echo "$((shown - start)) $((first_browser - start))" >>"$out"
kill -TERM "$pid"
wait "$pid" || true
INNER

for _ in $(seq "$runs"); do
  xvfb-run -a -s "-screen 0 1600x1200x24" env workdir="$workdir" \
    bash "$workdir/measure.sh" "$program" "$folder" "$here/../tests/smoke/openbox-rc.xml" "$workdir/times"
done
sort -n -k1 "$workdir/times" | awk '{ w[NR] = $1 } END { printf "window shown: median %d ms", w[int((NR + 1) / 2)] }'
sort -n -k2 "$workdir/times" | awk '{ b[NR] = $2 } END { printf "; first browser frame: median %d ms (of %d starts)\n", b[int((NR + 1) / 2)], NR }'
echo "each start (window ms, browser ms):" $(tr '\n' ',' <"$workdir/times")
