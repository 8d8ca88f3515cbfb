#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent and
# non-interactive; does nothing when everything is already there.
#   install-deps.sh          build and run the tutor
#   install-deps.sh deb      also what make deb and make install need: the
#                            package tools and mingw-w64 (the package always
#                            holds the Windows installer)
#   install-deps.sh web      also emscripten, for the browser edition
#   install-deps.sh fuzz     also clang and its sanitizer runtimes (make fuzz)
#   install-deps.sh test     all of the above and what the test suite needs
#                            (wine, lintian, chromium and the browser tests'
#                            npm packages)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/packages.sh
mode=${1:-}
case $mode in "" | deb | web | fuzz | test) ;; *) echo "usage: install-deps.sh [deb|web|fuzz|test]" >&2; exit 2 ;; esac

pkgs=(build-essential cmake pkg-config libsdl2-dev libpng-dev libsqlite3-dev unifont
      libgtest-dev libgmock-dev googletest libbenchmark-dev locales)
# The class server (server/).
pkgs+=(libcpp-httplib-dev libpq-dev libsodium-dev nlohmann-json3-dev)
if [ "$mode" = test ] || [ "$mode" = deb ]; then
  pkgs+=(mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix)
  pkgs+=(dpkg-dev file)   # CPack's Debian generator: dpkg-shlibdeps and file
fi
if [ "$mode" = test ]; then
  pkgs+=(wine wine64 xauth)
  pkgs+=(desktop-file-utils lintian)   # the install and package checks
  pkgs+=(chromium)                     # the browser tests
  pkgs+=(postgresql openssl)           # the class server's tests start their own PostgreSQL, make a certificate
  # npm comes with node; Debian's is taken only where there is none.
  command -v npm >/dev/null || pkgs+=(npm)
fi
if [ "$mode" = test ] || [ "$mode" = web ]; then
  pkgs+=(emscripten)
fi
if [ "$mode" = test ] || [ "$mode" = fuzz ]; then
  pkgs+=(clang libclang-rt-14-dev python3)
fi
zlv_install install-deps "${pkgs[@]}"

# playwright-core for the browser tests, as locked; it drives Debian's
# chromium and downloads no browser of its own.
if [ "$mode" = test ] && [ ! tests/web/node_modules/.package-lock.json -nt tests/web/package-lock.json ]; then
  zlv_npm_ci install-deps tests/web
fi
