#!/usr/bin/env bash
# Starts the tutor on the bundled data: in a window, or headless when the
# arguments say so (--help and --version need no window either). The
# learner's files (user.tst, lfb.tmp) stay in run/ between runs.
#   run-tutor.sh [BUILD] [TUTOR ARGUMENTS...]     RUN_DIR overrides run/
set -euo pipefail
build=${1:-build}; shift || true
top=$(cd "$(dirname "$0")/.." && pwd)
case $build in /*) ;; *) build="$top/$build" ;; esac
bin="$build/bin/tutor"
data="$build/data"
run=${RUN_DIR:-$top/run}

window=true
for arg in "$@"; do
  case $arg in --headless | --help | --version) window=false ;; esac
done
if $window && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # Not a failure of the build: there is only no screen for the window.
  cat >&2 <<MSG
make run: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the
tutor was not started. It runs headless without one, for example:
  make run ARGS="--headless --keys '<shot:title.png><close>' --dump-text title.txt"
(the title screen's picture and text land in run/; <close> ends the run as
closing the window would); make run ARGS=--help tells every option.
MSG
  exit 0
fi

mkdir -p "$run"
cd "$run"
# Read-only data come from the build; the font and code table are found on PATH.
for f in help.hlp testtext.txt zlvsplit.txt; do
  [ -f "$data/$f" ] && ln -sf "$data/$f" "$f"
done
PATH="$data:$PATH" exec "$bin" "$@"
