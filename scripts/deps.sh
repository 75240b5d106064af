#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the show and the tests need
# (only those that are missing; with sudo when not root).  With the argument
# `web`: those of the web version instead.
set -euo pipefail
PACKAGES=(
  cmake g++ make pkg-config
  libsdl2-dev libpng-dev libfreetype-dev libspeexdsp-dev
  libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev
  ffmpeg fonts-beteckna fonts-league-spartan
  xvfb xauth xdotool openbox x11-utils pulseaudio pulseaudio-utils
  time bc
)
# `scripts/deps.sh web`: what the web version and its browser tests need.
if [ "${1:-}" = web ]; then
  PACKAGES=(emscripten node-acorn python3 python3-websocket chromium ffmpeg)
fi
missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
