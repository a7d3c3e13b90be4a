#!/usr/bin/env bash
# Configures and builds Tapestry. Usage: scripts/build.sh [BUILD_DIR] [cmake options...]
# TAPESTRY_BUILD_TARGETS="tapestry ..." builds only those targets (and what
# they need) instead of everything.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
shift || true
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
targets=()
for target in ${TAPESTRY_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
