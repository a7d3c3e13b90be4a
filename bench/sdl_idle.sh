#!/usr/bin/env bash
# Measures the CPU that the real window costs while the program sits idle,
# waiting for a key: the share of one core used over a stretch of seconds,
# read from /proc/<pid>/stat (user + system time of all its threads).
#
# Usage: bench/sdl_idle.sh [PROGRAM] [SECONDS]
#   PROGRAM  defaults to build/tapestry beside this script's folder
#   SECONDS  how long to measure, after a few seconds of start-up (default 10)
#   TAPESTRY_IDLE_DIR    the folder it browses (default: gallery/)
#   TAPESTRY_IDLE_SETTLE seconds of start-up left out of the measure (default 3)
#   TAPESTRY_SCALE       whole (default) or fill: the window's scaling mode
#   TAPESTRY_IDLE_SIZE   WxH: the window is resized to this before the measure
#                        (with xdotool), e.g. an odd size for the fill mode
# Runs under xvfb-run with the x11 video driver, so no real display is needed.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
program="$(realpath "${1:-$here/../build/tapestry}")"
seconds="${2:-10}"
settle="${TAPESTRY_IDLE_SETTLE:-3}"
# The folder the program browses: the bundled gallery unless told otherwise.
folder="$(realpath "${TAPESTRY_IDLE_DIR:-$here/../gallery}")"

if [[ ! -x "$program" ]]; then
  echo "sdl_idle: no program at $program" >&2
  exit 2
fi
command -v xvfb-run >/dev/null || { echo "sdl_idle: xvfb-run is missing (apt-get install xvfb xauth)" >&2; exit 2; }

workdir="$(mktemp -d)"
trap 'rm -rf "$workdir"' EXIT

# Everything that needs the display runs inside one xvfb-run.
cat >"$workdir/measure.sh" <<'INNER'
set -eu
program="$1"; seconds="$2"; settle="$3"; folder="$4"; size="$5"
ticks() {
  # Fields after the command name, which may hold blanks: utime is the
  # 12th and stime the 13th of them.
  local rest
  rest="$(sed 's/^.*) //' "/proc/$1/stat")"
  awk '{ print $12 + $13 }' <<<"$rest"
}
runtime_ns() {
  # The scheduler's exact run time of every thread, in nanoseconds: clock
  # ticks only sample which task was running, which is coarse for a process
  # that wakes for a few microseconds at a time.
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { printf "%d\n", sum }'
}
cd "$folder"
"$program" >/dev/null &
pid=$!
sleep "$settle"
if [[ -n "$size" ]]; then
  window="$(xdotool search --onlyvisible --class '^tapestry$' | tail -1)"
  xdotool windowsize "$window" "${size%x*}" "${size#*x}"
  sleep 1
fi
if ! kill -0 "$pid" 2>/dev/null; then
  echo "sdl_idle: the program ended during start-up" >&2
  exit 1
fi
start="$(ticks "$pid")"
start_ns="$(runtime_ns "$pid")"
sleep "$seconds"
end="$(ticks "$pid")"
end_ns="$(runtime_ns "$pid")"
hz="$(getconf CLK_TCK)"
awk -v d="$((end - start))" -v hz="$hz" -v s="$seconds" -v ns="$((end_ns - start_ns))" 'BEGIN {
  printf "idle CPU: %.2f%% of one core over %d s by the scheduler'"'"'s run time", 100 * ns / 1e9 / s, s
  printf " (%.2f%% by clock ticks: %d of 1/%d s)\n", 100 * d / hz / s, d, hz
}'
# SDL turns SIGTERM into a close request, so this closes the window the
# way its close button does. (SIGINT would not do: a shell starts background
# jobs with it ignored, and SDL then leaves it alone.)
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
if ((status != 0)); then
  echo "sdl_idle: the program ended with status $status after its close" >&2
  exit 1
fi
INNER

cd "$workdir"
xvfb-run -a -s "-screen 0 1280x1024x24" env SDL_VIDEODRIVER=x11 TAPESTRY_SCALE="${TAPESTRY_SCALE:-whole}" \
  bash "$workdir/measure.sh" "$program" "$seconds" "$settle" "$folder" "${TAPESTRY_IDLE_SIZE:-}"
