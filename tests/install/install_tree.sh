#!/usr/bin/env bash
# `cmake --install` of a built tree into a temporary prefix, then the checks
# of check_tree.sh on what it put there.
# Usage: tests/install/install_tree.sh BUILD_DIR
set -euo pipefail
if (($# != 1)); then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
bash "$(dirname "${BASH_SOURCE[0]}")/check_tree.sh" "$prefix"
