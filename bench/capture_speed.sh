#!/usr/bin/env bash
# How close a capture comes to the encoder's own speed, and what each
# lossless codec costs.  For each scale:
#  1. the show writes D seconds through the pipes to a stand-in encoder that
#     only keeps the raw streams and the arguments (the show's own share);
#  2. the show captures the same D seconds with ffmpeg (what a user runs);
#  3. ffmpeg alone encodes the kept raw streams with the same arguments.
# 2 (less the time of the unseen run up to FROM) and 3 run in turn, REPEAT times each (the best of each counts: on a
# shared machine the slow runs are the ones something else interrupted).
# It prints both speeds (x real time) and their ratio (goal: at least 0.9),
# then encodes the kept frames (8-bit paletted, at the final size, as the
# show sends them for .mkv) with each candidate codec: speed, CPU seconds per
# second of show, size per minute, and whether the file decodes to exactly
# the frames that went in.  Left out as too slow here: ZMBV with its own
# motion search and zlib level (about 15 CPU seconds a second at scale 3) and
# x264 above ultrafast (superfast: 2.4 a second at scale 3).
# The stretch starts FROM seconds into the show (default 60: the tunnel with
# its dancers, the busiest picture); the show runs up to there unseen.
# Usage: bench/capture_speed.sh [BUILD_DIR] [SECONDS] [FROM] [REPEAT]   (default: build 20 60 2)
#        SCALES="1 3" and CODECS=0 (no candidate table) in the environment.
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
D=${2:-20}
FROM=${3:-60}
REPEAT=${4:-2}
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
least() { echo "if ($1 < $2) $1 else $2" | bc -l; }

for scale in ${SCALES:-3 1}; do
  echo "== scale $scale ($((320 * scale))x$((240 * scale))), $D s of the show from $FROM s"
  mkdir -p "$WORK/raw"
  timed pipes env RAW_DIR="$WORK/raw" PATH="$WORK/fake:$PATH" sh -c "cd '$BUILD' && ./velmorak --capture '$WORK/fake.mkv' --capture-scale $scale --from $FROM --seconds $END"
  printf '  show through the pipes, no encoder: %6.1fx real time (%.2f cpu s)\n' "$(x "$WALL")" "$CPU"
  # The same arguments, reading the kept streams from files.
  mapfile -t args <"$WORK/raw/args"
  for i in "${!args[@]}"; do
    case "${args[$i]}" in
      pipe:3) args[$i]="$WORK/raw/video.raw" ;;
      pipe:4) args[$i]="$WORK/raw/audio.raw" ;;
    esac
  done
  args[-1]="$WORK/alone.mkv"
  SHOW=999999 ALONE=999999
  for ((r = 0; r < REPEAT; r++)); do
    # The unseen run up to FROM is no part of the capture: its time is taken off.
    timed runup sh -c "cd '$BUILD' && ./velmorak --headless --seconds $FROM"
    RUNUP=$WALL
    timed show sh -c "cd '$BUILD' && ./velmorak --capture '$WORK/show.mkv' --capture-scale $scale --from $FROM --seconds $END"
    WALL=$(echo "$WALL - $RUNUP" | bc -l)
    printf '  show with ffmpeg (less %.2f s run-up): %4.1fx real time (%.2f cpu s)\n' "$RUNUP" "$(x "$WALL")" "$CPU"
    SHOW=$(least "$SHOW" "$WALL")
    timed alone ffmpeg "${args[@]}"
    printf '  ffmpeg alone from the raw files:    %6.1fx real time (%.2f cpu s)\n' "$(x "$WALL")" "$CPU"
    ALONE=$(least "$ALONE" "$WALL")
  done
  printf '  best: show %.1fx, ffmpeg alone %.1fx; ratio (show / ffmpeg alone): %.2f\n' \
    "$(x "$SHOW")" "$(x "$ALONE")" "$(echo "$ALONE / $SHOW" | bc -l)"
  printf '  %s MB/min (%s)\n' "$(echo "$(stat -c %s "$WORK/show.mkv") / 1048576 * 60 / $D" | bc -l | xargs printf '%.0f')" \
    "$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 "$WORK/show.mkv")"

  if [ "${CODECS:-1}" != 0 ]; then
    # Candidate codecs for .mkv, from the same paletted frames.
    input=()
    for ((i = 0; i < ${#args[@]}; i++)); do
      [ "${args[$i]}" = "-i" ] && { input+=(-i "${args[$((i + 1))]}"); break; }
      input+=("${args[$i]}")
    done
    want=$(ffmpeg -nostdin -v error "${input[@]}" -f md5 -pix_fmt rgb24 - </dev/null)
    printf '  %-34s %8s %9s %10s %s\n' codec "x real" "cpu s/s" "MB/min" "same frames"
    codecs=(
      "zmbv 8-bit, me_range 1, zlib 1|-c:v zmbv -me_range 1 -compression_level 1"
      "ffv1 16 slices, 2 threads|-vf format=bgr0 -c:v ffv1 -level 3 -g 1 -slices 16 -slicecrc 0 -threads 2"
      "ffv1 4 slices, crc, range coder|-vf format=bgr0 -c:v ffv1 -level 3 -coder 1 -g 1 -slices 4 -slicecrc 1 -threads 2"
      "h264 lossless rgb, ultrafast|-c:v libx264rgb -qp 0 -preset ultrafast"
    )
    for codec in "${codecs[@]}"; do
      name=${codec%%|*}
      opts=${codec#*|}
      # shellcheck disable=SC2086
      timed "$name" ffmpeg -nostdin -y "${input[@]}" -an $opts "$WORK/c.mkv"
      mb=$(echo "$(stat -c %s "$WORK/c.mkv") / 1048576 * 60 / $D" | bc -l)
      got=$(ffmpeg -nostdin -v error -i "$WORK/c.mkv" -f md5 -pix_fmt rgb24 - </dev/null 2>/dev/null || true)
      same=no
      [ "$got" = "$want" ] && same=yes
      printf '  %-34s %8.1f %9.2f %10.0f %s\n' "$name" "$(x "$WALL")" "$(echo "$CPU / $D" | bc -l)" "$mb" "$same"
    done
  fi
  rm -rf "$WORK/raw"
done
