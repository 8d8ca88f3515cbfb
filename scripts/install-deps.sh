#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent and
# non-interactive; does nothing when everything is already there.
#   install-deps.sh          build and run the tutor
#   install-deps.sh web      also emscripten, for the browser edition
#   install-deps.sh fuzz     also clang and its sanitizer runtimes (make fuzz)
#   install-deps.sh test     also what the test suite needs (mingw-w64, wine,
#                            the package tools, emscripten, chromium and the
#                            browser tests' npm packages)
set -euo pipefail
cd "$(dirname "$0")/.."

pkgs=(build-essential cmake pkg-config libsdl2-dev libpng-dev unifont
      libgtest-dev libgmock-dev googletest libbenchmark-dev locales)
# The input methods for Rime and fcitx5: libime_tabledict compiles the fcitx5
# table, rime_deployer the Rime schema of the package (against rime-prelude's
# defaults, as a user's Rime has them); the tests type through
# librime and libime, on characters and phrases ranked by jieba's word list.
pkgs+=(libime-bin librime-bin rime-prelude librime-dev libimetable-dev libimecore-dev libfcitx5utils-dev libboost-dev python3-jieba)
if [ "${1:-}" = test ]; then
  pkgs+=(mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64 xauth)
  pkgs+=(dpkg-dev desktop-file-utils lintian)   # the install and package checks
  pkgs+=(chromium)                              # the browser tests
  # npm comes with node; Debian's is taken only where there is none.
  command -v npm >/dev/null || pkgs+=(npm)
fi
if [ "${1:-}" = test ] || [ "${1:-}" = web ]; then
  pkgs+=(emscripten)
fi
if [ "${1:-}" = test ] || [ "${1:-}" = fuzz ]; then
  pkgs+=(clang libclang-rt-14-dev python3)
fi

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    sudo=sudo
  fi
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# playwright-core for the browser tests, as locked; it drives Debian's
# chromium and downloads no browser of its own.
if [ "${1:-}" = test ] && [ ! tests/web/node_modules/.package-lock.json -nt tests/web/package-lock.json ]; then
  echo "install-deps: npm ci in tests/web"
  npm ci --prefix tests/web --no-audit --no-fund --loglevel=error
fi
