#!/usr/bin/env bash
# Builds the web version of the show into build-web/ (index.html, velmorak.js,
# velmorak.wasm, audio.js, page.js and velmorak.dat) and serves it on
# 127.0.0.1 with Python's http.server.
#   scripts/web.sh [--build-only] [--port N]
set -euo pipefail
cd "$(dirname "$0")/.."
serve=1
port=8017
while (($#)); do
  case "$1" in
    --build-only) serve=0 ;;
    --port) port="$2"; shift ;;
    -h|--help) sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "web.sh: unknown argument $1 (try --help)" >&2; exit 2 ;;
  esac
  shift
done

scripts/deps.sh
scripts/deps.sh web
jobs="$(nproc)"

# The archive comes from the native datagen.
cmake -S . -B build >/dev/null
cmake --build build -j"$jobs" --target velmorak_data

# Debian's emscripten runs its optimiser under node with the system's modules.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S web -B build-web/cmake -DVELMORAK_WERROR=ON -DVELMORAK_DATA="$PWD/build/velmorak.dat" >/dev/null
cmake --build build-web/cmake -j"$jobs"

if ((serve)); then
  echo "The show: http://127.0.0.1:$port/  (Ctrl+C stops the server)"
  exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web
fi
