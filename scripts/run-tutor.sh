#!/usr/bin/env bash
# Starts the tutor in a window on the bundled data. The learner's files
# (user.tst, lfb.tmp) stay in run/ between runs.
set -euo pipefail
build=${1:-build}; shift || true
top=$(cd "$(dirname "$0")/.." && pwd)
bin="$top/$build/bin/tutor"
data="$top/$build/data"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<MSG
make run: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).
Run the tutor headless instead, for example:
  mkdir -p run && cd run && PATH="$data:\$PATH" $bin --headless --keys '<shot:title.png>x' --dump-text title.txt
or see: $bin --help
MSG
  exit 1
fi

mkdir -p "$top/run"
cd "$top/run"
# Read-only data come from the build; the font and code table are found on PATH.
for f in help.hlp testtext.txt; do
  [ -f "$data/$f" ] && ln -sf "$data/$f" "$f"
done
PATH="$data:$PATH" exec "$bin" "$@"
