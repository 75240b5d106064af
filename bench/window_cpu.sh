#!/usr/bin/env bash
# The window's cost: the show in its window at scale 3 for 60 s under a
# virtual X server (no GPU), with the process's CPU time read at the end.
# Prints the percent of one core (goal: at most 5), the way the picture went
# to the screen, and the X server's own share meanwhile (its copy of each
# picture into the screen, which a GPU's display server does in hardware).
# Sound goes to whatever SDL finds (a PulseAudio sink if one runs, else
# nothing).  VELMORAK_PRESENT=renderer or =surface in the environment forces
# the way to the screen, to compare the two.
# Usage: bench/window_cpu.sh [BUILD_DIR] [SECONDS]   (default: build 60)
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
S=${2:-60}
[ -x "$BUILD/velmorak" ] && [ -f "$BUILD/velmorak.dat" ] || { echo "no velmorak and velmorak.dat in $BUILD" >&2; exit 2; }
command -v Xvfb >/dev/null && [ -x /usr/bin/time ] || { echo "needs Xvfb and GNU time" >&2; exit 2; }
tmp=$(mktemp -d)
# The server picks a free display and writes its number once it takes connections.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$tmp"' EXIT
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { echo "the virtual X server did not start" >&2; exit 2; }
display=:$(head -n1 "$tmp/display")
xticks() { awk '{print $14 + $15}' "/proc/$xvfb/stat"; }
x0=$(xticks)
(cd "$BUILD" && DISPLAY=$display /usr/bin/time -o "$tmp/time" -f "%e %U %S" ./velmorak --scale 3 --seconds "$S" --stats 2>&1 | grep -i "window" || true)
x1=$(xticks)
read -r wall user sys <"$tmp/time"
printf 'window at scale 3 for %.1f s: %.2f s user + %.2f s system = %.1f %% of one core\n' \
  "$wall" "$user" "$sys" "$(echo "($user + $sys) * 100 / $wall" | bc -l)"
printf 'the X server meanwhile: %.1f %% of one core\n' "$(echo "($x1 - $x0) * 100 / $(getconf CLK_TCK) / $wall" | bc -l)"
