#!/usr/bin/env bash
# Sets up, builds and runs Tapestry in the bundled gallery/ folder.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh" "$here/build"
cd "$here/gallery"
exec "$here/build/tapestry"
