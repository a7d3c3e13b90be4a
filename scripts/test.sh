#!/usr/bin/env bash
# Sets up, builds and runs every test. Tests that read the shared art corpus
# (../shared/corpus) skip themselves when it is not there.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${TAPESTRY_BUILD_DIR:-$here/build}"
"$here/scripts/setup.sh"
"$here/scripts/build.sh" "$build" "$@"
cd "$build"
ctest --output-on-failure -j"$(nproc)"
