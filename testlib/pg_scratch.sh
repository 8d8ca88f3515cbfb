#!/usr/bin/env bash
# A PostgreSQL of a test's own: Debian's server in a scratch folder, reached
# only through a Unix socket in that folder, nothing of the machine's own
# clusters touched.
#   pg_scratch.sh start [PID]      makes and starts one; prints its folder,
#                                  then the connection string of its database
#                                  "zelvan" (user zelvan, no password); with
#                                  PID it is stopped too when that process
#                                  ends (a test that crashed)
#   pg_scratch.sh createdb DIR DB  another database; prints its connection string
#   pg_scratch.sh restart DIR      stops it (fast) and starts it again
#   pg_scratch.sh stop DIR         stops it and removes the folder
# initdb refuses root: as root the server runs as Debian's postgres user (or
# one made for it). Exit status 77 when PostgreSQL is not installed.
# ZLV_PG_FSYNC=on keeps fsync on (measurements); tests run without.
set -euo pipefail
cmd=${1:-}

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
  echo "pg_scratch: PostgreSQL is not installed (Debian's postgresql)" >&2
  exit 77
fi

# Runs a command as the cluster's owner.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid="$owner" --regid="$(id -g "$owner")" --clear-groups -- "$@"
  else
    "$@"
  fi
}
owner=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  owner=postgres
  if ! id -u "$owner" >/dev/null 2>&1; then
    owner=zelvan-pgtest
    id -u "$owner" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$owner"
  fi
fi

conninfo() {   # DIR DB
  echo "host=$1/run port=$(cat "$1/port") user=zelvan dbname=$2"
}

case $cmd in
  start)
    # Short paths: a socket's path has at most 107 bytes.
    dir=$(mktemp -d "${TMPDIR:-/tmp}/zlv-pg.XXXXXX")
    mkdir -p "$dir/run"
    echo $((20000 + RANDOM % 30000)) >"$dir/port"
    [ "$(id -u)" -ne 0 ] || chown -R "$owner" "$dir"
    chmod 700 "$dir"
    if ! as_owner "$bin/initdb" -D "$dir/data" -U zelvan --auth=trust -E UTF8 --no-locale >"$dir/initdb.log" 2>&1; then
      cat "$dir/initdb.log" >&2
      exit 1
    fi
    fsync=${ZLV_PG_FSYNC:-off}
    if ! as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/log" -w -t 60 \
        -o "-c listen_addresses='' -c unix_socket_directories='$dir/run' -p $(cat "$dir/port") -c fsync=$fsync -c max_connections=200" \
        start >/dev/null; then
      cat "$dir/log" >&2
      exit 1
    fi
    as_owner "$bin/psql" -qAt -h "$dir/run" -p "$(cat "$dir/port")" -U zelvan -d postgres -c "CREATE DATABASE zelvan" >/dev/null
    if [ -n "${2:-}" ]; then
      owner_pid=$2
      (
        exec >/dev/null 2>&1 </dev/null
        while kill -0 "$owner_pid" 2>/dev/null && [ -d "$dir/data" ]; do sleep 1; done
        [ -d "$dir/data" ] && as_owner "$bin/pg_ctl" -D "$dir/data" -w -t 60 -m immediate stop
        rm -rf "$dir"
      ) &
      disown
    fi
    echo "$dir"
    conninfo "$dir" zelvan
    ;;
  createdb)
    dir=$2
    as_owner "$bin/psql" -qAt -h "$dir/run" -p "$(cat "$dir/port")" -U zelvan -d postgres -c "CREATE DATABASE \"$3\"" >/dev/null
    conninfo "$dir" "$3"
    ;;
  restart)
    dir=$2
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/log" -w -t 60 -m fast restart >/dev/null
    ;;
  stop)
    dir=$2
    [ -d "$dir/data" ] && as_owner "$bin/pg_ctl" -D "$dir/data" -w -t 60 -m fast stop >/dev/null 2>&1 || true
    rm -rf "$dir"
    ;;
  *)
    echo "usage: pg_scratch.sh start | createdb DIR DB | restart DIR | stop DIR" >&2
    exit 2
    ;;
esac
