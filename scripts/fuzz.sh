#!/bin/sh
# Builds the fuzz targets (libFuzzer, ASan + UBSan, clang) and runs each for a
# short time: FUZZ_SECONDS per target, 20 by default.  Exits non-zero when a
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
seconds=${FUZZ_SECONDS:-20}
jobs=${FUZZ_JOBS:-1}

CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$build" >/dev/null
make -C "$build" -j2 --no-print-directory >/dev/null

"$build/fuzz_seeds" "$build/corpus"

parallel=""
if [ "$jobs" -gt 1 ]; then parallel="-jobs=$jobs -workers=$jobs"; fi

status=0
for target in "$build"/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target" _fuzz)
  mkdir -p "$build/corpus/$name"
  echo "fuzz: $name for ${seconds}s"
  # shellcheck disable=SC2086
  if ! (cd "$build" && "$target" -max_total_time="$seconds" $parallel \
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
