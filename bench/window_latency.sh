#!/usr/bin/env bash
# The window's sound latency through a real sound server: the show in its
# window for S seconds under a virtual X server, playing through PulseAudio
# into a null sink (a private server, started and ended here), with --stats.
# Prints the latency (mean, max), under-runs, device stalls and how late the
# show ran.  With `busy`, another process keeps one core busy meanwhile.
# Usage: bench/window_latency.sh [BUILD_DIR] [SECONDS] [busy]   (default: build 60)
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
S=${2:-60}
BUSY=${3:-}
[ -x "$BUILD/velmorak" ] && [ -f "$BUILD/velmorak.dat" ] || { echo "no velmorak and velmorak.dat in $BUILD" >&2; exit 2; }
for tool in Xvfb pulseaudio pactl; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/deps.sh installs it)" >&2; exit 2; }
done
dir=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
mkdir -m 700 "$dir/run"
export XDG_RUNTIME_DIR=$dir/run HOME=$dir PULSE_SERVER=unix:$dir/run/pulse/native
# -noreset: the server stays up between SDL's first look and its window.
exec 3>"$dir/display"
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
display=:$(head -n 1 "$dir/display")
pulseaudio -n --daemonize=no --system=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
  -L "module-null-sink sink_name=velmorak rate=44100 channels=2" \
  -L "module-native-protocol-unix auth-anonymous=1" >"$dir/pulse.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || { echo "the sound server did not start:" >&2; cat "$dir/pulse.log" >&2; exit 1; }
if [ "$BUSY" = busy ]; then
  sh -c 'while :; do :; done' &
  pids+=($!)
fi
line=$(cd "$BUILD" && DISPLAY=$display SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=pulseaudio \
  ./velmorak --scale 3 --seconds "$S" --stats 2>&1 </dev/null | grep "window:" || true)
[ -n "$line" ] || { echo "the show printed no figures" >&2; exit 1; }
echo "$line" | sed -E 's/^velmorak: window: //; s/; /\n/g'
