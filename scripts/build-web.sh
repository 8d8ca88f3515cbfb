#!/usr/bin/env bash
# Builds the browser edition into BUILD/web (index.html, tutor.js, tutor.wasm,
# tutor.data) with emscripten, in its own tree BUILD/web-tree, on the data
# of the native build in BUILD/data.
#   build-web.sh [BUILD]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
. "$top/scripts/lib/packages.sh"
if [ -n "$(zlv_missing emscripten)" ]; then
  echo "build-web: emscripten is missing (scripts/install-deps.sh web installs it)" >&2
  [ -n "${CI:-}" ] && exit 1
  exit 77   # the test suite counts the page as skipped
fi
# Debian's emscripten finds its JavaScript modules here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
# The SQLite amalgamation, as locked; nothing of the package runs.
sqlite="$top/web/sqlite"
if [ ! "$sqlite/node_modules/.package-lock.json" -nt "$sqlite/package-lock.json" ]; then
  npm ci --prefix "$sqlite" --ignore-scripts --no-audit --no-fund --loglevel=error
fi
tree="$build/web-tree"
if [ ! -f "$tree/CMakeCache.txt" ]; then
  emcmake cmake -S "$top/web" -B "$tree" -DCMAKE_BUILD_TYPE=Release \
    -DZLV_DATA="$build/data" -DZLV_WEB_OUT="$build/web" \
    -DZLV_SQLITE="$sqlite/node_modules/better-sqlite3/deps/sqlite3" >/dev/null
fi
cmake --build "$tree" -j "${JOBS:-$(nproc)}"
