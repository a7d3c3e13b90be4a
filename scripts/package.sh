#!/usr/bin/env bash
# Builds the Debian package (CMake's own packager, its dependencies found by
# dpkg-shlibdeps) and checks it: the files it holds (the same checks as an
# installed tree), the programs in it running, and its dependencies.
# Install it with: sudo apt install ./build/tapestry_*.deb
# Usage: scripts/package.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$here/build}")"
"$here/scripts/setup.sh"
TAPESTRY_BUILD_TARGETS="tapestry tapestry-render tapestry_man" "$here/scripts/build.sh" "$build"
rm -f "$build"/tapestry_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/tapestry_*.deb)
((${#debs[@]} == 1)) && [[ -f "${debs[0]}" ]] || { echo "package: cpack made no .deb" >&2; exit 1; }
deb="${debs[0]}"

unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
[[ "$(ls -A "$unpacked")" == usr ]] || { echo "package: files outside /usr: $(ls -A "$unpacked")" >&2; exit 1; }
bash "$here/tests/install/check_tree.sh" "$unpacked/usr"

depends="$(dpkg-deb -f "$deb" Depends)"
for library in libc6 libsdl2-2.0-0 libpng16-16; do
  [[ "$depends" == *"$library"* ]] || { echo "package: Depends lacks $library: $depends" >&2; exit 1; }
done
# Whether apt could install it here, without installing it.
apt-get install --simulate "$deb" >/dev/null || { echo "package: apt would not install $deb" >&2; exit 1; }
echo "package: $deb ($(du -k "$deb" | cut -f1) KB), Depends: $depends"
