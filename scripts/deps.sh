#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the show and the tests need
# (only those that are missing; with sudo when not root).  With the argument
# `web`: those of the web version instead, and Debian's source of speexdsp
# (the cards' resampler, which the web build compiles itself), fetched once
# into ~/.cache/velmorak and checked against its pinned SHA-256.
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
# `scripts/deps.sh web`: what the web version and its browser tests need
# (Firefox plays its sound through a PulseAudio server the test starts).
if [ "${1:-}" = web ]; then
  PACKAGES=(emscripten node-acorn python3 python3-websocket chromium firefox-esr pulseaudio ffmpeg curl)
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

# The web build compiles speexdsp's resampler from the source of the version
# Debian ships (1.2.1, no Debian patches); the native build links the package.
# web/speexdsp.sha256 pins the file: one that does not match is not kept.
if [ "${1:-}" = web ]; then
  pin="$(cd "$(dirname "$0")/.." && pwd)/web/speexdsp.sha256"
  name="$(awk '{print $2}' "$pin")"
  cache="${XDG_CACHE_HOME:-$HOME/.cache}/velmorak"
  if ! (cd "$cache" 2>/dev/null && sha256sum --check --status "$pin"); then
    mkdir -p "$cache"
    url="http://deb.debian.org/debian/pool/main/s/speexdsp/$name"
    echo "Fetching $url"
    curl -fsSL -o "$cache/$name.part" "$url"
    if ! (cd "$cache" && sed 's/$/.part/' "$pin" | sha256sum --check --status); then
      rm -f "$cache/$name.part"
      echo "deps.sh: $url is not the file web/speexdsp.sha256 pins; not used" >&2
      exit 1
    fi
    mv "$cache/$name.part" "$cache/$name"
  fi
fi
