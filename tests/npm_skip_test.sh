#!/usr/bin/env bash
# An npm registry that refuses or never answers: outside CI the install step
# gives up within seconds and the browser tests report themselves skipped
# with its reason, while those of web/serve.mjs run; on CI both fail. The
# browser tests run from a copy of tests/web/, whose node_modules this may
# empty.
#   npm_skip_test.sh SCRATCH
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$1"
mkdir -p "$1"
scratch=$(cd "$1" && pwd)
. "$top/scripts/lib/packages.sh"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

mkdir -p "$scratch/copy/tests" "$scratch/page"
tar -C "$top" --exclude=node_modules -cf - tests/web web | tar -C "$scratch/copy" -xf -
: >"$scratch/page/tutor.wasm"   # the browser tests look no further than playwright-core
browser_tests() {   # runs them; their output in $scratch/node.out
  ZLV_WEB_DIR="$scratch/page" ZLV_CHROMIUM=/bin/false node --test "$scratch/copy/tests/web/" \
    >"$scratch/node.out" 2>&1
}

# A port that refuses (bound, then closed) and one that accepts and never answers.
node -e "const s = require('net').createServer().listen(0, '127.0.0.1', () => {
  console.log(s.address().port); s.close(); })" >"$scratch/refusing"
node -e "const s = require('net').createServer(() => {}).listen(0, '127.0.0.1', () => {
  console.log(s.address().port); })" >"$scratch/silent" &
silent_pid=$!
trap 'kill $silent_pid 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -s "$scratch/silent" ] && break; sleep 0.1; done

for what in refusing silent; do
  port=$(cat "$scratch/$what")
  status=0
  env -u CI npm_config_registry="http://127.0.0.1:$port/" npm_config_cache="$scratch/cache" \
    bash -c '. "$1"; zlv_npm_ci test "$2"' _ "$top/scripts/lib/packages.sh" "$scratch/copy/tests/web" \
    >"$scratch/$what.out" 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "$what registry: the install step failed outside CI (status $status)"
  grep -q 'npm ci failed: .*127\.0\.0\.1' "$scratch/copy/tests/web/node_modules/.npm-ci-failed" ||
    fail "$what registry: no reason left: $(cat "$scratch/$what.out")"
  status=0
  (unset CI; browser_tests) || status=$?
  [ "$status" -eq 0 ] && grep -q 'web tests skipped: no playwright-core (npm ci failed: .*127\.0\.0\.1' "$scratch/node.out" ||
    fail "$what registry: the browser tests do not skip with the reason (status $status): $(cat "$scratch/node.out")"
done

# The tests of web/serve.mjs need no browser: they run and pass all the same.
status=0
(unset CI; ZLV_TEST_TMP="$scratch" node --test "$scratch/copy/tests/web/serve.test.mjs" >"$scratch/serve.out" 2>&1) ||
  status=$?
[ "$status" -eq 0 ] && grep -q '^# pass [1-9]' "$scratch/serve.out" && ! grep -q 'skipped:' "$scratch/serve.out" ||
  fail "the tests of web/serve.mjs do not run without playwright-core (status $status): $(cat "$scratch/serve.out")"

# On CI a failed install and the missing package are failures.
status=0
CI=true npm_config_offline=true npm_config_cache="$scratch/cache" \
  bash -c '. "$1"; zlv_npm_ci test "$2"' _ "$top/scripts/lib/packages.sh" "$scratch/copy/tests/web" \
  >"$scratch/ci.out" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "CI: a failed npm ci is no failure"
status=0
(export CI=true; browser_tests) || status=$?
[ "$status" -ne 0 ] || fail "CI: the browser tests pass without playwright-core: $(cat "$scratch/node.out")"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "npm_skip_test: all checks passed"
