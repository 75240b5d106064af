#!/usr/bin/env bash
# The window's cost: the show in its window at scale 3 for 60 s under a
# virtual X server (no GPU), with the process's CPU time read at the end.
# Prints the percent of one core (goal: at most 5).  Sound goes to whatever
# SDL finds (a PulseAudio sink if one runs, else nothing).
# Usage: bench/window_cpu.sh [BUILD_DIR] [SECONDS]   (default: build 60)
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
S=${2:-60}
[ -x "$BUILD/velmorak" ] && [ -f "$BUILD/velmorak.dat" ] || { echo "no velmorak and velmorak.dat in $BUILD" >&2; exit 2; }
command -v Xvfb >/dev/null && [ -x /usr/bin/time ] || { echo "needs Xvfb and GNU time" >&2; exit 2; }
out=$(mktemp)
display=:$((100 + $$ % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -f "$out"' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
(cd "$BUILD" && DISPLAY=$display /usr/bin/time -o "$out" -f "%e %U %S" ./velmorak --scale 3 --seconds "$S" --stats 2>&1 | grep -i "window:" || true)
read -r wall user sys <"$out"
printf 'window at scale 3 for %.1f s: %.2f s user + %.2f s system = %.1f %% of one core\n' \
  "$wall" "$user" "$sys" "$(echo "($user + $sys) * 100 / $wall" | bc -l)"
