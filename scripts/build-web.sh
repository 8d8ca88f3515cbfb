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
# The SQLite amalgamation, from the npm package scripts/install-deps.sh web
# installs, or the reason it could not.
sqlite="$top/web/sqlite/node_modules/better-sqlite3/deps/sqlite3"
if [ ! -f "$sqlite/sqlite3.c" ]; then
  why=$(cat "$top/web/sqlite/node_modules/.npm-ci-failed" 2>/dev/null || echo "scripts/install-deps.sh web installs it")
  echo "build-web: no SQLite sources in web/sqlite ($why)" >&2
  [ -n "${CI:-}" ] && exit 1
  exit 77
fi
# Configured every time: a tree made before an option was added gets it.
tree="$build/web-tree"
emcmake cmake -S "$top/web" -B "$tree" -DCMAKE_BUILD_TYPE=Release \
  -DZLV_DATA="$build/data" -DZLV_DOC="$build/doc" -DZLV_WEB_OUT="$build/web" -DZLV_SQLITE="$sqlite" >/dev/null
cmake --build "$tree" -j "${JOBS:-$(nproc)}"
