#!/usr/bin/env bash
# Smoke test of the real window: starts the built tapestry with the SDL host
# on a virtual X display, lets it show frames, has the host send itself a few
# keys through SDL's event queue and close the window (twice: the second
# request must be ignored while the exit screen is drawn), and checks that
# the program ended with exit code 0 and that the window showed a picture.
#
# Usage: tests/smoke/sdl_smoke.sh BUILD_DIR
# Uses xvfb-run when it is installed, otherwise the display in $DISPLAY.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"
smoke_setup sdl_smoke "$@"
snapshot="$workdir/window.png"

run=(env TAPESTRY_SDL_SELFTEST=1 TAPESTRY_SDL_SNAPSHOT="$snapshot" SDL_VIDEODRIVER=x11 "$program")
if command -v xvfb-run >/dev/null; then
  run=(xvfb-run -a -s "-screen 0 1280x1024x24" "${run[@]}")
elif [[ -z "${DISPLAY:-}" ]]; then
  echo "sdl_smoke: neither xvfb-run nor a display (apt-get install xvfb xauth)" >&2
  exit 2
fi

status=0
(cd "$workdir/art" && timeout 60 "${run[@]}") >"$workdir/stdout" 2>"$workdir/stderr" || status=$?
if ((status != 0)); then
  echo "sdl_smoke: tapestry ended with status $status (124 is the timeout)" >&2
  sed 's/^/  stderr: /' "$workdir/stderr" >&2
  exit 1
fi
if [[ ! -s "$snapshot" ]]; then
  echo "sdl_smoke: the window's snapshot was not written" >&2
  sed 's/^/  stderr: /' "$workdir/stderr" >&2
  exit 1
fi
# A picture with only black pixels means nothing reached the window.
python3 - "$snapshot" <<'PY'
import struct, sys, zlib

def pixels(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("sdl_smoke: the snapshot is not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    return header, zlib.decompress(idat)

(width, height, depth, colour, *_), raw = pixels(sys.argv[1])
# Each row starts with its filter type. Every PNG filter turns rows of zeros
# (over zero rows above) into zeros, so the picture is all black exactly
# when every byte after the filter types is zero.
stride = len(raw) // height
lit = any(any(raw[row * stride + 1:(row + 1) * stride]) for row in range(height))
if not lit:
    sys.exit("sdl_smoke: the snapshot is all black")
print(f"sdl_smoke: snapshot {width}x{height}, not black")
PY
echo "sdl_smoke: ok"
