#!/usr/bin/env bash
# How close a capture comes to the encoder's own speed, and what each
# lossless codec costs.  For each scale:
#  1. the show writes D seconds through the pipes to a stand-in encoder that
#     only keeps the raw streams and the arguments (the show's own share);
#  2. the show captures the same D seconds with ffmpeg (what a user runs);
#  3. ffmpeg alone encodes the kept raw streams with the same arguments.
# It prints both speeds (x real time) and their ratio (goal: at least 0.9),
# then encodes the raw frames with each candidate codec: speed, CPU seconds
# per second of show, size per minute, and whether ffmpeg (the decoder of
# ffplay, mpv and VLC alike) reads every frame back.
# The stretch starts FROM seconds into the show (default 60: the tunnel with
# its dancers, busier than the logo); the show runs up to there unseen.
# ZMBV only at scale 1: at scale 3 it takes over 10 CPU seconds a second.
# Usage: bench/capture_speed.sh [BUILD_DIR] [SECONDS] [FROM]   (default: build 20 60)
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
D=${2:-20}
FROM=${3:-60}
END=$(echo "$FROM + $D" | bc -l)
[ -x "$BUILD/velmorak" ] && [ -f "$BUILD/velmorak.dat" ] || { echo "no velmorak and velmorak.dat in $BUILD" >&2; exit 2; }
command -v ffmpeg >/dev/null && [ -x /usr/bin/time ] || { echo "needs ffmpeg and GNU time" >&2; exit 2; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# A stand-in ffmpeg: keeps what arrives on fd 3 and 4 and its arguments.
mkdir "$WORK/fake"
cat >"$WORK/fake/ffmpeg" <<'FAKE'
#!/bin/sh
for last; do :; done
printf '%s\n' "$@" >"$RAW_DIR/args"
cat <&3 >"$RAW_DIR/video.raw" & cat <&4 >"$RAW_DIR/audio.raw"; wait
: >"$last"
FAKE
chmod +x "$WORK/fake/ffmpeg"

# timed NAME COMMAND...: sets WALL and CPU (user + system, children included).
timed() {
  local name=$1; shift
  /usr/bin/time -o "$WORK/t" -f "%e %U %S" "$@" </dev/null >/dev/null 2>"$WORK/err" || { echo "$name failed:" >&2; tail -3 "$WORK/err" >&2; exit 1; }
  read -r WALL user sys <"$WORK/t"
  CPU=$(echo "$user + $sys" | bc -l)
}
x() { echo "$D / $1" | bc -l; }

for scale in 3 1; do
  echo "== scale $scale ($((320 * scale))x$((240 * scale))), $D s of the show from $FROM s"
  mkdir -p "$WORK/raw"
  timed pipes env RAW_DIR="$WORK/raw" PATH="$WORK/fake:$PATH" sh -c "cd '$BUILD' && ./velmorak --capture '$WORK/fake.mkv' --capture-scale $scale --from $FROM --seconds $END"
  printf '  show through the pipes, no encoder: %6.1fx real time (%.2f cpu s)\n' "$(x "$WALL")" "$CPU"
  timed show sh -c "cd '$BUILD' && ./velmorak --capture '$WORK/show.mkv' --capture-scale $scale --from $FROM --seconds $END"
  SHOW_WALL=$WALL
  printf '  show with ffmpeg:                   %6.1fx real time (%.2f cpu s)\n' "$(x "$WALL")" "$CPU"
  # The same arguments, reading the kept streams from files.
  mapfile -t args <"$WORK/raw/args"
  for i in "${!args[@]}"; do
    case "${args[$i]}" in
      pipe:3) args[$i]="$WORK/raw/video.raw" ;;
      pipe:4) args[$i]="$WORK/raw/audio.raw" ;;
    esac
  done
  args[-1]="$WORK/alone.mkv"
  timed alone ffmpeg "${args[@]}"
  printf '  ffmpeg alone from the raw files:    %6.1fx real time (%.2f cpu s)\n' "$(x "$WALL")" "$CPU"
  printf '  ratio (show / ffmpeg alone):        %6.2f\n' "$(echo "$WALL / $SHOW_WALL" | bc -l)"

  # Candidate codecs for .mkv, from the same raw frames.
  input=()
  for ((i = 0; i < ${#args[@]}; i++)); do
    [ "${args[$i]}" = "-i" ] && { input+=(-i "${args[$((i + 1))]}"); break; }
    input+=("${args[$i]}")
  done
  size=$((320 * scale))x$((240 * scale))
  sc="scale=${size/x/:}:flags=neighbor"
  printf '  %-34s %8s %9s %10s %s\n' codec "x real" "cpu s/s" "MB/min" "reads back"
  codecs=(
    "ffv1 4 slices|-vf $sc,format=bgr0 -c:v ffv1 -level 3 -g 1 -slices 4 -slicecrc 1 -threads 0"
    "ffv1 16 slices, no crc|-vf $sc,format=bgr0 -c:v ffv1 -level 3 -g 1 -slices 16 -slicecrc 0 -threads 0"
    "ffv1 16 slices, gop 60|-vf $sc,format=bgr0 -c:v ffv1 -level 3 -g 60 -slices 16 -slicecrc 0 -threads 0"
    "h264 lossless rgb, ultrafast|-vf $sc -c:v libx264rgb -qp 0 -preset ultrafast"
    "h264 lossless rgb, veryfast|-vf $sc -c:v libx264rgb -qp 0 -preset veryfast"
  )
  [ "$scale" = 1 ] && codecs+=("zmbv, 32-bit|-vf $sc,format=bgr0 -c:v zmbv")
  for codec in "${codecs[@]}"; do
    name=${codec%%|*}
    opts=${codec#*|}
    # shellcheck disable=SC2086
    timed "$name" ffmpeg "${input[@]}" -an $opts "$WORK/c.mkv"
    mb=$(echo "$(stat -c %s "$WORK/c.mkv") / 1048576 * 60 / $D" | bc -l)
    ok=no
    ffmpeg -nostdin -v error -i "$WORK/c.mkv" -f null - </dev/null 2>/dev/null && ok=yes
    printf '  %-34s %8.1f %9.2f %10.0f %s\n' "$name" "$(x "$WALL")" "$(echo "$CPU / $D" | bc -l)" "$mb" "$ok"
  done
  rm -rf "$WORK/raw"
done
