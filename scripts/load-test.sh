#!/usr/bin/env bash
# The class server under a class's load on this machine (make load-test):
# zelvan-server on SQLite, then on a PostgreSQL of its own
# (testlib/pg_scratch.sh, with fsync on) that is restarted half-way, each
# with LEARNERS simulated learners saving a run every EVERY seconds for
# SECONDS (bench/server_load.cpp). Fails when a save is lost or counted
# twice; prints the latencies, the rates of saves and leaderboards and the
# server's memory.
#   load-test.sh BUILD [LEARNERS [SECONDS [EVERY [RATE]]]]    (500 60 3 5)
# RATE: the seconds each rate is measured for.
set -euo pipefail
build=$(cd "$1" && pwd)
learners=${2:-500} seconds=${3:-60} every=${4:-3} rate=${5:-5}
here=$(cd "$(dirname "$0")/.." && pwd)
server=$build/bin/zelvan-server load=$build/bin/zlv_server_load
for p in "$server" "$load"; do
  [ -x "$p" ] || { echo "load-test: $p is not built" >&2; exit 1; }
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zlv-load.XXXXXX")
pg="" pid=""
cleanup() {
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  [ -z "$pg" ] || bash "$here/testlib/pg_scratch.sh" stop "$pg"
  rm -rf "$scratch"
}
trap cleanup EXIT

# One server on the store given; extra arguments go to the load.
run() {   # NAME STORE-OPTION STORE [LOAD-OPTION...]
  local name=$1 store=("$2" "$3") code port
  shift 3
  code=$("$server" "${store[@]}" class add "load test")
  "$server" "${store[@]}" --port 0 --joins-per-minute 1000000 --requests-per-second 1000 \
    >"$scratch/$name.out" 2>"$scratch/$name.log" &
  pid=$!
  for _ in $(seq 100); do
    port=$(grep -o '127\.0\.0\.1:[0-9]*' "$scratch/$name.out" 2>/dev/null | cut -d: -f2 || true)
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { cat "$scratch/$name.log" >&2; echo "load-test: the server did not start" >&2; exit 1; }
  echo "== $name"
  local status=0
  "$load" --port "$port" --pid "$pid" --code "$code" --learners "$learners" --seconds "$seconds" --every "$every" \
    --rate-seconds "$rate" "$@" || status=$?
  kill "$pid"
  wait "$pid" || true
  pid=""
  # Saves refused (503) while the database was away, which their learners sent again.
  local away
  away=$(grep -c "^zelvan-server: POST /api/v1/learners/[0-9]*/runs: PostgreSQL" "$scratch/$name.log" || true)
  [ "$away" -eq 0 ] || echo "saves the server answered 503 while PostgreSQL was away: $away"
  grep -v "^zelvan-server: POST /api/v1/learners/[0-9]*/runs: PostgreSQL" "$scratch/$name.log" >&2 || true
  [ "$status" -eq 0 ] || { echo "load-test: $name: saves lost or counted twice" >&2; exit 1; }
}

run sqlite --data "$scratch/data"

out=$(ZLV_PG_FSYNC=on bash "$here/testlib/pg_scratch.sh" start $$)
pg=$(head -n 1 <<<"$out")
run postgresql --database "$(tail -n 1 <<<"$out")" \
  --at $((seconds / 2)) --run "bash '$here/testlib/pg_scratch.sh' restart '$pg'"
