#!/usr/bin/env bash
# Checks an installed Tapestry: the tree `cmake --install` made under PREFIX
# (or the /usr of an unpacked .deb) holds exactly the files it should, the
# desktop entry is valid, the manual pages render without a warning, the
# icons are PNGs of their sizes, and the programs run.
#
# Usage: tests/install/check_tree.sh PREFIX
set -euo pipefail

if (($# != 1)); then
  echo "usage: $0 PREFIX" >&2
  exit 2
fi
prefix="$(realpath "$1")"
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
fail() { echo "check_tree: $*" >&2; exit 1; }
for tool in desktop-file-validate groff python3; do
  command -v "$tool" >/dev/null || { echo "check_tree: $tool is missing (scripts/setup.sh installs it)" >&2; exit 77; }
done

# Exactly these files, no more: a test program or a build's leftovers in the
# tree would end up on every user's machine.
expected="$(
  {
    printf '%s\n' bin/tapestry bin/tapestry-render share/applications/tapestry.desktop \
      share/man/man1/tapestry.1.gz share/man/man1/tapestry-render.1.gz
    for size in 16 32 48 64 128 256; do echo "share/icons/hicolor/${size}x${size}/apps/tapestry.png"; done
    (cd "$source_dir/gallery" && find . -type f | sed 's|^\./|share/tapestry/gallery/|')
  } | LC_ALL=C sort
)"
actual="$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)"
if [[ "$actual" != "$expected" ]]; then
  diff <(echo "$expected") <(echo "$actual") | sed 's/^/  /' >&2 || true
  fail "the installed files differ from the expected list (< expected, > installed)"
fi

desktop-file-validate "$prefix/share/applications/tapestry.desktop" || fail "the desktop entry is not valid"
grep -q '^Categories=.*Graphics;.*Viewer;' "$prefix/share/applications/tapestry.desktop" || fail "not in Graphics and Viewer"
grep -q '^Exec=tapestry %f$' "$prefix/share/applications/tapestry.desktop" || fail "the entry opens no folder given to it"

for page in tapestry tapestry-render; do
  # -ww: every warning; -z: format without output. A warning is a fault.
  warnings="$(gzip -dc "$prefix/share/man/man1/$page.1.gz" | groff -man -ww -z 2>&1)"
  [[ -z "$warnings" ]] || fail "$page(1) renders with warnings: $warnings"
  gzip -dc "$prefix/share/man/man1/$page.1.gz" | groff -man -Tutf8 -P -cbou 2>/dev/null | grep -q 'SYNOPSIS' || fail "$page(1) has no synopsis"
done

python3 - "$prefix/share/icons/hicolor" <<'PY'
import struct, sys
for size in (16, 32, 48, 64, 128, 256):
    path = f"{sys.argv[1]}/{size}x{size}/apps/tapestry.png"
    data = open(path, "rb").read(33)
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"check_tree: {path} is not a PNG")
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    if (width, height) != (size, size) or colour != 6:
        sys.exit(f"check_tree: {path} is {width}x{height} colour type {colour}, not {size}x{size} RGBA")
PY

"$prefix/bin/tapestry" --version | grep -q '^tapestry [0-9]' || fail "tapestry --version"
"$prefix/bin/tapestry" --help | grep -q '^Usage: tapestry' || fail "tapestry --help"
status=0
"$prefix/bin/tapestry-render" >/dev/null 2>&1 || status=$?
((status == 2)) || fail "tapestry-render without arguments ended with $status, not its usage error"
echo "check_tree: $prefix ok"
