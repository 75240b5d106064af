#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test: the test suite,
# the same suite under AddressSanitizer + UndefinedBehaviorSanitizer, and short
# fuzzing runs of the loaders.  No test is tried twice: a failure is a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs="$(nproc)"

# The tests that open SDL's video (an off-screen window, and the program in a
# real X server) load its X11, GL and D-Bus libraries, which keep a few blocks
# until exit: under the sanitizers they run without the leak check.  The hour
# of show is left to the plain build.
sdl_video='^(OffscreenWindow|XWindow)\.'
cmake -S . -B build-asan -DVELMORAK_WERROR=ON -DVELMORAK_SANITIZE=ON -DVELMORAK_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ctest --output-on-failure -j2 -E "^EndToEndLong\.|$sdl_video")
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j2 -R "$sdl_video")

sh scripts/fuzz.sh

cmake -S . -B build -DVELMORAK_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j2)

# The web version: its resampler must be Debian's to the bit; in real
# browsers, headless Chromium and Firefox load the page from a local
# http.server (the page test), and the page's test mode must make the native
# build's first 30 s to the bit with each card.  Exit 77 means a tool is missing.
scripts/web.sh --build-only
for t in "tests/web/test_resampler.py" "tests/web/test_page.py --browser chromium" \
         "tests/web/test_page.py --browser firefox" "tests/web/test_same_show.py --seconds 30"; do
  rc=0
  /usr/bin/python3 $t --site build-web --native build || rc=$?
  if [ "$rc" -eq 77 ]; then echo "skipped: $t"; elif [ "$rc" -ne 0 ]; then exit "$rc"; fi
done
