#!/usr/bin/env bash
# Builds everything (the program, its tools and velmorak.dat) and plays the show:
# in a window with sound, or, where there is no display, as a video capture.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
cd build
exec ./velmorak "$@"
