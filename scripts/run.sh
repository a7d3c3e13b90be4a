#!/usr/bin/env bash
# Sets up, builds and runs Tapestry: in FOLDER when one is given, else in the
# bundled gallery/ folder. Only the program and the tools that compile its
# art are built, not the tests and benchmarks (scripts/test.sh builds those).
# Usage: scripts/run.sh [FOLDER]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
TAPESTRY_BUILD_TARGETS=tapestry "$here/scripts/build.sh" "$here/build"
if (($#)); then
  exec "$here/build/tapestry" "$@"
fi
cd "$here/gallery"
exec "$here/build/tapestry"
