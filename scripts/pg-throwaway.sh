#!/usr/bin/env bash
# Disposable PostgreSQL 15 cluster for tests.
#
#   pg-throwaway.sh start DIR   create and start a cluster in DIR; prints one
#                               libpq keyword string on stdout
#   pg-throwaway.sh stop DIR    stop the cluster and remove DIR
#
# Layout: DIR/data (cluster), DIR/sock (Unix socket), DIR/log (server log),
# DIR/initdb.log. The server listens on 127.0.0.1 only, on the first free port
# from 55432 upward, with trust authentication and fsync=off.
#
# Roles: "postgres" is the bootstrap superuser. Tests connect as "quillmere",
# a non-superuser with CREATEDB that owns the database "quillmere_test".
#
# PostgreSQL refuses to run as root, so when run as root the server runs as
# the "postgres" OS user and DIR must be reachable by it (e.g. mktemp -d under
# /tmp; not under /root). As a normal user the server runs as that user.
set -euo pipefail

PGBIN=${PGBIN:-/usr/lib/postgresql/15/bin}
FIRST_PORT=55432
PORT_ATTEMPTS=100
MARKER=.pg-throwaway

usage() {
  echo "usage: $0 start DIR | stop DIR" >&2
  exit 2
}

log() { echo "pg-throwaway: $*" >&2; }

die() {
  log "$*"
  exit 1
}

# Runs a server-side command as the user that owns the cluster.
as_owner() {
  if ((EUID == 0)); then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

# Succeeds when something accepts TCP connections on 127.0.0.1:$1.
port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

server_running() {
  [[ -f "$1/data/postmaster.pid" ]] && as_owner "$PGBIN/pg_ctl" -D "$1/data" status >/dev/null 2>&1
}

cmd_start() {
  dir=$1

  [[ -x "$PGBIN/initdb" && -x "$PGBIN/pg_ctl" && -x "$PGBIN/psql" ]] ||
    die "PostgreSQL binaries not found in $PGBIN (install package postgresql)"
  if ((EUID == 0)); then
    id postgres >/dev/null 2>&1 || die "running as root but there is no 'postgres' OS user"
  fi

  dir=$(realpath -m -- "$dir")
  # The path ends up unquoted in a libpq keyword string.
  [[ "$dir" != *[[:space:]\'\"\\]* ]] || die "DIR must not contain whitespace, quotes or backslashes: $dir"
  # Unix socket paths are limited to 107 bytes.
  local sock_file=$dir/sock/.s.PGSQL.65535
  ((${#sock_file} <= 107)) || die "DIR path is too long for a Unix socket: $dir"
  if [[ -e "$dir" && -n "$(ls -A -- "$dir")" ]]; then
    die "DIR must be empty or not exist: $dir"
  fi
  mkdir -p -- "$dir"
  touch -- "$dir/$MARKER"

  if ((EUID == 0)); then
    chmod 755 -- "$dir"
    chown postgres: -- "$dir"
    runuser -u postgres -- test -r "$dir" -a -w "$dir" -a -x "$dir" ||
      die "the postgres user cannot use $dir (is a parent directory private?); use e.g. mktemp -d under /tmp"
  fi

  # Globals, so that the EXIT trap sees them.
  data=$dir/data sock=$dir/sock server_log=$dir/log initdb_log=$dir/initdb.log
  started=0 ok=0

  # On any failure: stop the server if it is up and show the logs.
  on_exit() {
    local rc=$?
    ((ok)) && return 0
    if ((started)) || [[ -f "$data/postmaster.pid" ]]; then
      as_owner "$PGBIN/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    log "start failed (exit $rc)"
    # The initdb output only matters when the server never got to log anything.
    local f=$server_log
    [[ -s "$f" ]] || f=$initdb_log
    if [[ -s "$f" ]]; then
      echo "----- tail of $f -----" >&2
      tail -n 30 -- "$f" >&2 || true
    fi
    log "run '$0 stop $dir' to remove $dir"
    exit $((rc == 0 ? 1 : rc))
  }
  trap on_exit EXIT

  # The server's working directory must be readable by its user.
  cd /

  as_owner mkdir -p -- "$sock"
  as_owner chmod 755 -- "$sock"

  as_owner "$PGBIN/initdb" -D "$data" -U postgres -A trust -E UTF8 \
    --locale=C.UTF-8 --locale-provider=icu --icu-locale=zh \
    >"$initdb_log" 2>&1

  # A port that looks free may still be taken before the server binds it,
  # so retry on bind failures.
  local port=$FIRST_PORT last_port=$((FIRST_PORT + PORT_ATTEMPTS - 1))
  while :; do
    ((port <= last_port)) || die "no free port in $FIRST_PORT-$last_port"
    if port_in_use "$port"; then
      port=$((port + 1))
      continue
    fi
    as_owner truncate -s 0 -- "$server_log" 2>/dev/null || true
    started=1
    if as_owner "$PGBIN/pg_ctl" -D "$data" -l "$server_log" -w -t 60 \
      -o "-p $port -k $sock -c listen_addresses=127.0.0.1 -c fsync=off" \
      start >/dev/null 2>&1; then
      break
    fi
    if grep -qE 'could not bind|Address already in use|could not create any TCP/IP sockets' "$server_log" 2>/dev/null &&
      ! server_running "$dir"; then
      started=0
      port=$((port + 1))
      continue
    fi
    die "pg_ctl start failed"
  done

  local psql=("$PGBIN/psql" -X -q -v ON_ERROR_STOP=1)
  "${psql[@]}" "host=$sock port=$port user=postgres dbname=postgres" >&2 <<'SQL'
CREATE ROLE quillmere LOGIN CREATEDB;
CREATE DATABASE quillmere_test OWNER quillmere;
SQL
  # citext is a trusted extension: the database owner can create it.
  "${psql[@]}" "host=$sock port=$port user=quillmere dbname=quillmere_test" \
    -c 'CREATE EXTENSION IF NOT EXISTS citext' >&2

  ok=1
  trap - EXIT
  log "server up: data $data, log $server_log, port $port"
  echo "host=$sock port=$port user=quillmere dbname=quillmere_test"
}

cmd_stop() {
  local dir=$1
  if [[ ! -e "$dir" ]]; then
    return 0
  fi
  dir=$(cd -- "$dir" && pwd)
  cd /

  # Only remove directories this script set up (or empty ones, e.g. a
  # mktemp -d directory whose start never got going).
  if [[ ! -e "$dir/$MARKER" && -n "$(ls -A -- "$dir")" ]]; then
    die "$dir was not created by this script; not removing it"
  fi

  if [[ -f "$dir/data/postmaster.pid" ]]; then
    as_owner "$PGBIN/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    if server_running "$dir"; then
      die "could not stop the server in $dir/data; leaving $dir in place"
    fi
  fi
  rm -rf -- "$dir"
}

(($# == 2)) || usage
case $1 in
  start) cmd_start "$2" ;;
  stop) cmd_stop "$2" ;;
  *) usage ;;
esac
