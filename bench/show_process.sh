#!/usr/bin/env bash
# Whole-process figures of the built program, headless in virtual time:
#  - the whole show (4:16, one pass of the end scroller) on each card, as
#    times real time by the wall clock and by CPU time (on a busy machine the
#    CPU figure is the one to trust), and its peak resident memory;
#  - start-up to the first frame (0.69 s of emulated time) with the default
#    pool and with --memory 2048.
# Usage: bench/show_process.sh [BUILD_DIR]   (default: build)
# Targets: at least 200x real time and at most 16 MB peak on both cards;
# --memory 2048 starts as fast as the default.
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
[ -x "$BUILD/velmorak" ] && [ -f "$BUILD/velmorak.dat" ] || { echo "no velmorak and velmorak.dat in $BUILD" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs GNU time (apt-get install time)" >&2; exit 2; }
SHOW=256
out=$(mktemp)
trap 'rm -f "$out"' EXIT

# Runs velmorak in the build folder; sets WALL, CPU (user + system) and RSS (KB).
measure() {
  (cd "$BUILD" && /usr/bin/time -o "$out" -f "%e %U %S %M" ./velmorak "$@" >/dev/null 2>&1)
  read -r WALL user sys RSS <"$out"
  CPU=$(echo "$user + $sys" | bc -l)
}

printf '%-22s %9s %9s %10s %10s %9s\n' "run" "wall s" "cpu s" "x real" "x real/cpu" "peak MB"
for card in 1 2; do
  measure --headless --seconds "$SHOW" "$card"
  printf '%-22s %9.2f %9.2f %10.0f %10.0f %9.1f\n' "whole show, card $card" "$WALL" "$CPU" \
    "$(echo "$SHOW / $WALL" | bc -l)" "$(echo "$SHOW / $CPU" | bc -l)" "$(echo "$RSS / 1024" | bc -l)"
done
for mb in 16 2048; do
  measure --headless --memory "$mb" --seconds 0.69
  printf '%-22s %9.2f %9.2f %10s %10s %9.1f\n' "start-up, --memory $mb" "$WALL" "$CPU" "-" "-" "$(echo "$RSS / 1024" | bc -l)"
done
