# Installing what a script needs, sourced by the scripts in scripts/:
#   zlv_missing PKG...        prints the Debian packages of PKG... not installed
#   zlv_install WHO PKG...    installs the missing ones (root or sudo), quietly:
#                             one line, apt's own output only when it fails
#   zlv_npm_ci WHO DIR [OPTION...]
#                             npm ci in DIR (with npm's OPTIONs) unless done
#                             since the lockfile changed; outside CI a registry
#                             that does not answer within seconds leaves the
#                             reason in DIR/node_modules/.npm-ci-failed and is
#                             no failure (what needs the packages skips)
# WHO names the caller in its messages, which go to standard error.

zlv_missing() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

zlv_install() {
  local who=$1 sudo="" log status=0
  shift
  local missing
  mapfile -t missing < <(zlv_missing "$@")
  [ ${#missing[@]} -gt 0 ] || return 0
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || {
      echo "$who: need root or sudo to install the Debian packages ${missing[*]}" >&2
      return 1
    }
    sudo=sudo
  fi
  echo "$who: installing ${#missing[@]} Debian packages: ${missing[*]}" >&2
  log=$(mktemp)
  # Other package installs may be running: wait for apt's lock rather than fail.
  local apt=($sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -q -y)
  { "${apt[@]}" update && "${apt[@]}" install --no-install-recommends "${missing[@]}"; } >"$log" 2>&1 ||
    status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log" >&2
    echo "$who: apt-get failed (status $status) installing ${missing[*]}" >&2
  fi
  rm -f "$log"
  return "$status"
}

zlv_npm_ci() {
  local who=$1 dir=$2 log status=0 reason limit=40
  shift 2
  [ ! "$dir/node_modules/.package-lock.json" -nt "$dir/package-lock.json" ] || return 0
  # npm waits minutes for a registry that accepts and never answers: a short
  # timeout and one quick retry bound it; CI, where failing is the answer,
  # waits longer for a slow link.
  local opts=(--fetch-timeout=12000 --fetch-retries=1 --fetch-retry-mintimeout=1000 --fetch-retry-maxtimeout=2000)
  if [ -n "${CI:-}" ]; then
    opts=(--fetch-timeout=60000 --fetch-retries=2)
    limit=300
  fi
  echo "$who: npm ci in $dir" >&2
  log=$(mktemp)
  timeout "$limit" npm ci --prefix "$dir" --no-audit --no-fund "${opts[@]}" "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    rm -f "$log"
    return 0
  fi
  if [ "$status" -eq 124 ]; then
    reason="npm ci got no answer from the npm registry within $limit s"
  else
    # npm's own words ("network timeout at: URL", "request to URL failed,
    # reason: ..."), else its error code.
    reason=$(grep -m1 -E '^npm (ERR!|error) (network|FetchError:) ' "$log" ||
             grep -m1 -E '^npm (ERR!|error) code ' "$log" || true)
    reason="npm ci failed${reason:+: $(sed -E 's/^npm (ERR!|error) (FetchError: )?//' <<<"$reason")}"
  fi
  if [ -n "${CI:-}" ]; then
    cat "$log" >&2
    echo "$who: $reason" >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
  mkdir -p "$dir/node_modules"
  echo "$reason" >"$dir/node_modules/.npm-ci-failed"
  echo "$who: $reason; the tests that need $dir/node_modules will be skipped" >&2
  return 0
}
