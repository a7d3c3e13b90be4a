#!/usr/bin/env bash
# Installs the Debian packages Tapestry needs to build, run and test, when
# they are missing. Safe to run again: it does nothing when all are there.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config make
  libsdl2-dev libvterm-dev libpng-dev zlib1g-dev libdeflate-dev libisal-dev
  googletest libgtest-dev libbenchmark-dev
  unzip xvfb xauth python3
  # the window's checks under Xvfb: a window manager, keys, window queries
  openbox xdotool x11-utils
  # the terminal host's tests and measures: tmux, and xterm under Xvfb
  tmux xterm
  # installing and packaging: manual pages, the desktop entry, the .deb
  groff-base desktop-file-utils dpkg-dev file
  # the fuzz targets (fuzz/run_all.sh): clang and its libFuzzer
  clang
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" != 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
