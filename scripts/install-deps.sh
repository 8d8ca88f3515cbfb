#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent and
# non-interactive; does nothing when everything is already there.
#   install-deps.sh run      build and run the tutor and its data (make run)
#   install-deps.sh          build the whole tree: also the libraries of the
#                            tests and benchmarks and the input methods' tools
#   install-deps.sh deb      also what make deb and make install need: the
#                            package tools and mingw-w64 (the package always
#                            holds the Windows installer)
#   install-deps.sh web      also emscripten and the SQLite sources, for the
#                            browser edition
#   install-deps.sh fuzz     also clang and its sanitizer runtimes (make fuzz)
#   install-deps.sh bench    also the dictionaries Debian ships that bench_input
#                            types beside the Zelvan ones (make bench)
#   install-deps.sh test     all of the above and what the test suite needs
#                            (wine, lintian, chromium, Xvfb and playwright-core)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/packages.sh
mode=${1:-}
case $mode in run | "" | deb | web | fuzz | bench | test) ;;
  *) echo "usage: install-deps.sh [run|deb|web|fuzz|bench|test]" >&2; exit 2 ;; esac

pkgs=(build-essential cmake pkg-config libsdl2-dev libpng-dev libsqlite3-dev unifont locales)
if [ "$mode" != run ]; then
  # The tests' and benchmarks' libraries, and python3 for the check of the
  # GB 2312 copies of the sources.
  pkgs+=(libgtest-dev libgmock-dev googletest libbenchmark-dev python3)
  # The input methods for Rime and fcitx5: libime_tabledict compiles the fcitx5
  # table; the tests type through librime (over rime-prelude's defaults, as a
  # user's Rime has them), libime, and fcitx5 itself over D-Bus (sd-bus), on
  # characters and phrases ranked by jieba's word list.
  pkgs+=(libime-bin rime-prelude librime-dev libimetable-dev libimecore-dev libfcitx5utils-dev
         libboost-dev libsystemd-dev python3-jieba)
  # The class server (server/).
  pkgs+=(libcpp-httplib-dev libpq-dev libsodium-dev nlohmann-json3-dev)
fi
if [ "$mode" = test ] || [ "$mode" = deb ]; then
  pkgs+=(mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix)
  pkgs+=(dpkg-dev file)   # CPack's Debian generator: dpkg-shlibdeps and file
fi
if [ "$mode" = test ]; then
  pkgs+=(wine wine64 xauth)
  pkgs+=(desktop-file-utils lintian)   # the install and package checks
  pkgs+=(chromium)                     # the browser tests
  pkgs+=(xvfb libx11-dev)              # the window's tests on a virtual X server
  pkgs+=(fcitx5 fcitx5-table dbus-daemon)   # fcitx5 itself beside its table's model
  pkgs+=(postgresql openssl sqlite3)   # the class server's tests: their own PostgreSQL, a certificate, its store read back
fi
if [ "$mode" = test ] || [ "$mode" = web ]; then
  pkgs+=(emscripten)
  # npm comes with node; Debian's is taken only where there is none.
  command -v npm >/dev/null || pkgs+=(npm)
fi
if [ "$mode" = test ] || [ "$mode" = fuzz ]; then
  pkgs+=(clang libclang-rt-14-dev)
fi
if [ "$mode" = bench ]; then
  pkgs+=(librime-data rime-data-cangjie5 rime-data-stroke fcitx5-table-cns11643)
fi
zlv_install install-deps "${pkgs[@]}"

# npm packages, as their lockfiles pin them: the SQLite amalgamation the
# browser edition compiles in (nothing of the package runs), and
# playwright-core for the browser tests, which drives Debian's chromium and
# downloads no browser of its own.
if [ "$mode" = test ] || [ "$mode" = web ]; then
  zlv_npm_ci install-deps web/sqlite --ignore-scripts
fi
if [ "$mode" = test ]; then
  zlv_npm_ci install-deps tests/web
fi
