#!/usr/bin/env bash
# Measures a new user's first run: a fresh clone of this repository's
# committed HEAD, then `scripts/run.sh`, timed from the command to the
# moment its window is shown (the packages are taken as installed; the
# clone itself is not counted). The window is closed again at once.
#
# Usage: bench/first_run.sh
# Runs under xvfb-run with the x11 video driver.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
for tool in xvfb-run xdotool git; do
  command -v "$tool" >/dev/null || { echo "first_run: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done
workdir="$(mktemp -d)"
trap 'rm -rf "$workdir"' EXIT
git clone -q "$here" "$workdir/tapestry"

cat >"$workdir/measure.sh" <<'INNER'
set -euo pipefail
clone="$1"
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
start="$(now_ms)"
SDL_VIDEODRIVER=x11 "$clone/scripts/run.sh" >"$clone/../run.log" 2>&1 &
pid=$!
window=""
while [[ -z "$window" ]]; do
  kill -0 "$pid" 2>/dev/null || { echo "first_run: scripts/run.sh ended without a window" >&2; tail "$clone/../run.log" >&2; exit 1; }
  window="$(xdotool search --onlyvisible --class '^tapestry$' 2>/dev/null | tail -1)" || true
  sleep 0.2
done
shown="$(now_ms)"
echo "first_run: the window was shown $(( (shown - start) / 1000 )).$(( (shown - start) % 1000 / 100 )) s after scripts/run.sh started"
kill -TERM "$pid"
wait "$pid" || true
INNER

xvfb-run -a -s "-screen 0 1600x1200x24" bash "$workdir/measure.sh" "$workdir/tapestry"
