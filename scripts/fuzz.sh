#!/bin/sh
# Builds the fuzz targets (libFuzzer, ASan + UBSan, clang) and runs each for a
# short time: FUZZ_SECONDS per target, 10 by default (FUZZ_TARGETS, a list of
# names, runs only those).  Exits non-zero when a
# target finds a crash, a leak or a broken invariant; the input that did it is
# left in the build directory as crash-* / leak-* and can be replayed with
#   build-fuzz/NAME_fuzz build-fuzz/crash-...
#
# A longer run, e.g. an hour per target on both cores, keeping the corpus
# that grows in build-fuzz/corpus/NAME between runs:
#   FUZZ_SECONDS=3600 FUZZ_JOBS=2 scripts/fuzz.sh
#
# FUZZ_BUILD sets the build directory (default build-fuzz in the source tree).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-10}
jobs=${FUZZ_JOBS:-1}

CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$build" >/dev/null
make -C "$build" -j2 --no-print-directory >/dev/null

# Seeds: small hand-made cases, the real archive's entries when it has been
# built, and the songs' text.
if [ -f "$root/build/velmorak.dat" ]; then
  "$build/fuzz_seeds" "$build/corpus" "$root/build/velmorak.dat"
else
  "$build/fuzz_seeds" "$build/corpus"
fi
for song in "$root"/tools/content/*_song.inc; do
  [ -f "$song" ] || continue
  # The text between the raw-string markers.
  sed -e '1s/^R"SONG(//' -e '$s/)SONG"$//' "$song" >"$build/corpus/score/$(basename "$song" .inc).txt"
done

parallel=""
if [ "$jobs" -gt 1 ]; then parallel="-jobs=$jobs -workers=$jobs"; fi

status=0
for target in "$build"/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target" _fuzz)
  if [ -n "${FUZZ_TARGETS:-}" ]; then
    case " $FUZZ_TARGETS " in *" $name "*) ;; *) continue ;; esac
  fi
  mkdir -p "$build/corpus/$name"
  dict=""
  if [ -f "$root/fuzz/${name}_fuzz.dict" ]; then dict="-dict=$root/fuzz/${name}_fuzz.dict"; fi
  echo "fuzz: $name for ${seconds}s"
  # shellcheck disable=SC2086
  if ! (cd "$build" && "$target" -max_total_time="$seconds" $parallel $dict \
          -print_final_stats=1 -artifact_prefix="$build/" "$build/corpus/$name" \
          >"$build/$name.log" 2>&1); then
    echo "fuzz: $name FAILED, see $build/$name.log"
    tail -n 40 "$build/$name.log"
    status=1
  else
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$build/$name.log" | tail -n 2 || true
  fi
done
exit $status
