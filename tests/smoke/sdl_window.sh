#!/usr/bin/env bash
# The real window as a user meets it, under a window manager (openbox on
# Xvfb, keys sent with xdotool through the X server):
# - the first window is the largest whole multiple of 720x540 that fits the
#   screen with its decorations, and never larger than a small screen;
# - PrintScreen and Shift-F12 save the adapter's 720x400 frame in the
#   pictures folder of a temporary HOME, never in the browsed folder, and
#   the title says so; a pictures folder that cannot be made is a message
#   in the title and on standard error, and nothing else changes;
# - F11 fills the screen and comes back; F12 switches the scaling; a window
#   resized to 1x1 and back keeps running; Ctrl+Alt frees the pointer until
#   a click in the window;
# - closing the window ends Tapestry with exit code 0.
#
# Usage: tests/smoke/sdl_window.sh BUILD_DIR
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"
smoke_setup sdl_window "$@"
for tool in xvfb-run openbox xdotool xprop xwininfo python3; do
  command -v "$tool" >/dev/null || { echo "sdl_window: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done
mkdir -p "$workdir/home"
touch "$workdir/not-a-folder"

cat >"$workdir/inner.sh" <<'INNER'
set -euo pipefail
program="$1"; workdir="$2"; rc="$3"; screen="$4"
fail() { echo "sdl_window [$screen]: $*" >&2; exit 1; }

openbox --config-file "$rc" >/dev/null 2>&1 &
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

start() {  # start [VAR=value...]: Tapestry in the art folder, with a fresh home
  rm -rf "$workdir/home" && mkdir "$workdir/home"
  (cd "$workdir/art" && exec env -u XDG_PICTURES_DIR HOME="$workdir/home" XDG_CONFIG_HOME="$workdir/home/.config" \
     SDL_VIDEODRIVER=x11 "$@" "$program" >"$workdir/stdout" 2>"$workdir/stderr") &
  pid=$!
  window=""
  # SDL makes short-lived helper windows while it starts; the window is the
  # one that is still there and shown after the start-up.
  for _ in $(seq 100); do
    window="$(xdotool search --onlyvisible --class '^tapestry$' 2>/dev/null | tail -1)" || true
    [[ -n "$window" ]] && xwininfo -id "$window" >/dev/null 2>&1 && break
    window=""
    sleep 0.1
  done
  [[ -n "$window" ]] || fail "no window appeared"
  sleep 2  # the program's start-up pause, then the browser
  window="$(xdotool search --onlyvisible --class '^tapestry$' 2>/dev/null | tail -1)"
  xwininfo -id "$window" >/dev/null 2>&1 || fail "the window went away"
}
size() { xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }
title() { xprop -id "$window" _NET_WM_NAME | sed 's/^[^"]*"//; s/"$//'; }
expect_title() {  # expect_title TEXT: the title comes to contain TEXT
  for _ in $(seq 50); do
    [[ "$(title)" == *"$1"* ]] && return 0
    sleep 0.1
  done
  fail "the title is '$(title)', not one with '$1'"
}
expect_size() {
  for _ in $(seq 30); do
    [[ "$(size)" == "$1" ]] && return 0
    sleep 0.1
  done
  fail "the window is $(size), not $1"
}
alive() { kill -0 "$pid" 2>/dev/null || fail "Tapestry ended: $(cat "$workdir/stderr")"; }
close() {
  kill -TERM "$pid"
  local status=0
  wait "$pid" || status=$?
  ((status == 0)) || fail "Tapestry ended with status $status after its close: $(cat "$workdir/stderr")"
}
png_size() { python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' "$1"; }
listing() { ls -A "$workdir/art"; }

case "$screen" in
  1600x1200)
    start
    expect_size 1440x1080
    expect_title "Ctrl+Alt releases the pointer"
    before="$(listing)"
    xdotool key Print
    expect_title "saved $workdir/home/Pictures/tapestry-"
    xdotool key shift+F12
    sleep 1
    shots=("$workdir"/home/Pictures/tapestry-*.png)
    ((${#shots[@]} == 2)) || fail "expected two screenshots, found: $(ls -A "$workdir/home/Pictures")"
    for shot in "${shots[@]}"; do
      [[ "$(png_size "$shot")" == 720x400 ]] || fail "$shot is $(png_size "$shot"), not the adapter's 720x400"
    done
    [[ -z "$(find "$workdir/home/Pictures" -name '.*')" ]] || fail "a temporary file was left in the pictures folder"
    [[ "$(listing)" == "$before" ]] || fail "the browsed folder changed"
    xdotool key F11
    expect_size 1600x1200
    xdotool key F11
    expect_size 1440x1080
    xdotool key F12
    expect_title "fills the window"
    xdotool windowsize "$window" 1 1
    sleep 1
    alive
    xdotool windowsize "$window" 1000 700
    sleep 1
    alive
    xdotool keydown ctrl keydown alt keyup alt keyup ctrl
    expect_title "free until you click"
    xdotool mousemove --window "$window" 200 200 click 1
    expect_title "Ctrl+Alt releases the pointer"
    close
    ;;
  1280x1024)
    start XDG_PICTURES_DIR="$workdir/not-a-folder/Pictures"
    expect_size 720x540
    before="$(listing)"
    xdotool key Print
    expect_title "screenshot failed: cannot create"
    alive
    grep -q "screenshot failed" "$workdir/stderr" || fail "no message on standard error"
    [[ "$(listing)" == "$before" ]] || fail "the browsed folder changed"
    close
    ;;
  640x480)
    start
    read -r width height < <(size | tr x ' ')
    read -r top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | awk -F', ' '{ split($1, a, "= "); print $3, $4 }')
    ((width <= 640 && height + top + bottom <= 480)) || fail "a ${width}x${height} window does not fit the screen"
    ((width * 3 - height * 4 <= 4 && height * 4 - width * 3 <= 4)) || fail "a ${width}x${height} window is not 4:3"
    close
    ;;
esac
echo "sdl_window [$screen]: ok"
INNER

for screen in 1600x1200 1280x1024 640x480; do
  timeout 90 xvfb-run -a -s "-screen 0 ${screen}x24" \
    bash "$workdir/inner.sh" "$program" "$workdir" "$here/openbox-rc.xml" "$screen"
done
echo "sdl_window: ok"
