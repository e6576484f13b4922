#!/usr/bin/env bash
# The throwaway PostgreSQL cluster of the database tests (a CTest fixture):
#
#   pg-test-cluster.sh start STATE_FILE   initdb in a new temp folder, start the
#                                         server on 127.0.0.1 and a free high
#                                         port, write STATE_FILE
#   pg-test-cluster.sh stop STATE_FILE    stop the server, remove its folder
#
# The server listens on loopback only, with its socket in the temp folder,
# trust authentication and fsync off. Run as root, it runs as the user
# "postgres", which owns the folder. Without the PostgreSQL programs the
# state file says "skip=..." and the PostgreSQL test runs skip; a cluster
# that fails to start fails the fixture (and so the run). STATE_FILE lines:
# dir=, host=, port=, user= (or skip=).
set -euo pipefail

action=${1:?start or stop}
state=${2:?state file}

value_of() { [ -f "$state" ] && sed -n "s/^$1=//p" "$state" | head -n 1 || true; }

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

bindir=""
for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
  if [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ]; then bindir=$d; break; fi
done

stop_cluster() {
  local dir
  dir=$(value_of dir)
  if [ -n "$dir" ] && [ -d "$dir" ]; then
    if [ -n "$bindir" ] && [ -f "$dir/data/postmaster.pid" ]; then
      as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
  fi
  rm -f "$state"
}

case "$action" in
  stop)
    stop_cluster
    ;;
  start)
    stop_cluster  # a cluster left behind by an interrupted run
    mkdir -p "$(dirname "$state")"
    if [ -z "$bindir" ]; then
      echo "skip=PostgreSQL programs (initdb, pg_ctl) are not installed" >"$state"
      echo "PostgreSQL programs not found: PostgreSQL test runs will skip"
      exit 0
    fi
    if [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then
      echo "running as root but there is no user postgres to run the server" >&2
      exit 1
    fi
    dir=$(mktemp -d "${TMPDIR:-/tmp}/vx-pgtest-XXXXXX")
    trap 'if [ -f "$state.tmp" ] || [ ! -f "$state" ]; then as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true; rm -rf "$dir"; rm -f "$state.tmp"; fi' EXIT
    chmod 700 "$dir"
    if [ "$(id -u)" -eq 0 ]; then chown postgres: "$dir"; fi
    as_owner "$bindir/initdb" -D "$dir/data" -A trust --no-sync -U postgres -E UTF8 --no-locale >"$dir/initdb.log" 2>&1 ||
      { cat "$dir/initdb.log" >&2; exit 1; }
    started=""
    for attempt in 1 2 3 4 5 6 7 8; do
      port=$(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
      if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then continue; fi  # taken
      if as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
          -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300" \
          start >/dev/null; then
        started=$port
        break
      fi
    done
    if [ -z "$started" ]; then
      echo "the PostgreSQL test cluster did not start:" >&2
      cat "$dir/server.log" >&2 || true
      exit 1
    fi
    printf 'dir=%s\nhost=127.0.0.1\nport=%s\nuser=postgres\n' "$dir" "$started" >"$state.tmp"
    mv "$state.tmp" "$state"
    echo "PostgreSQL test cluster on 127.0.0.1:$started in $dir"
    ;;
  *)
    echo "usage: $0 start|stop STATE_FILE" >&2
    exit 2
    ;;
esac
