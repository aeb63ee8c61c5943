#!/usr/bin/env bash
# pg_fixture.sh - the throwaway PostgreSQL servers of the test suite.
#
#   pg_fixture.sh start STATEDIR     make and start three fresh clusters
#   pg_fixture.sh stop STATEDIR      stop them and remove their folder
#   pg_fixture.sh stop-spare STATEDIR  stop only the spare cluster
#
# "main" serves every test; "spare" is a copy that one test stops on
# purpose (serving TLS as well when KETRAND_TLS_SPARE is set, with the
# certificate of the fact spare_tls_ca); "standby" is a hot standby of
# main (streaming replication from a base backup), for the tests of
# several hosts in one SID.  All listen on 127.0.0.1 only, on free ports,
# with SCRAM password authentication, and log every connection and
# statement so that the tests can check that no password reaches the
# log.  The accounts and the test tables come from fixture.sql beside this
# script; the passwords are made fresh for every run.  STATEDIR/facts tells the tests how to
# reach the servers; when the PostgreSQL binaries are missing it says so,
# and the tests skip.  As root the servers run as the unprivileged
# `postgres` user (initdb refuses root), their folder under $TMPDIR owned
# by that user.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../server_fixture.sh
. "$here/../server_fixture.sh"
fixture_owner=postgres
fixture_args "$@"

# When KETRAND_TLS_SPARE is set (the Windows build's fixture sets it, to
# reach a server with TLS through the OpenSSL inside its libpq.dll), makes
# a self-signed certificate for 127.0.0.1 in folder $1 (server.crt, and
# server.key readable by the servers' owner alone) for the spare server to
# serve TLS with, and prints the folder; prints nothing when TLS is not
# asked for.
tls_certificate() {
  [ -n "${KETRAND_TLS_SPARE:-}" ] || return 0
  mkdir -p "$1"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
    -addext subjectAltName=IP:127.0.0.1 -keyout "$1/server.key" -out "$1/server.crt" \
    >"$1/openssl.log" 2>&1 || { cat "$1/openssl.log" >&2; return 1; }
  chmod 755 "$1"
  chmod 600 "$1/server.key"
  chmod 644 "$1/server.crt"
  [ "$(id -u)" -ne 0 ] || chown -R "$fixture_owner" "$1"
  echo "$1"
}

# Stops the cluster of data folder $1, the server whose pid it recorded in
# postmaster.pid, and waits for it: pg_ctl's fast stop, then its immediate
# one, then KILL when that very process is still there.
stop_cluster() {
  local pid
  [ -n "$1" ] && [ -f "$1/postmaster.pid" ] || return 0
  pid=$(head -n 1 "$1/postmaster.pid" 2>/dev/null || true)
  as_owner "$bindir/pg_ctl" stop -D "$1" -m fast -w -t 30 >/dev/null 2>&1 ||
    as_owner "$bindir/pg_ctl" stop -D "$1" -m immediate -w -t 30 >/dev/null 2>&1 || true
  if is_server "$pid" "$1"; then
    kill -KILL "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do
      is_server "$pid" "$1" || break
      sleep 0.1
    done
  fi
}

case "$cmd" in
  stop | stop-spare)
    [ -f "$facts" ] || exit 0
    bindir=$(fact bindir)
    root=$(fact root)
    [ -n "$bindir" ] || exit 0
    stop_cluster "$root/spare"
    [ "$cmd" = stop-spare ] && exit 0
    stop_cluster "$root/standby"
    stop_cluster "$root/main"
    case "$root" in
      */ketrand-pg.*) rm -rf "$root" ;;
    esac
    rm -f "$facts"
    exit 0
    ;;
  start) ;;
  *) echo "$0: unknown command $cmd" >&2; exit 2 ;;
esac

mkdir -p "$state"
# A leftover of an earlier run is stopped first.
bash "$0" stop "$state" || true

bindir=""
for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V); do
  [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ] && [ -x "$d/psql" ] && bindir=$d
done
if [ -z "$bindir" ]; then
  printf 'status=unavailable\nreason=%s\n' \
    "the PostgreSQL server binaries (Debian package postgresql) are not installed" >"$facts"
  echo "pg_fixture: PostgreSQL binaries missing; the PostgreSQL tests will be skipped" >&2
  exit 0
fi
if [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then
  printf 'status=unavailable\nreason=%s\n' \
    "running as root and there is no postgres user to run the server as" >"$facts"
  echo "pg_fixture: no postgres user; the PostgreSQL tests will be skipped" >&2
  exit 0
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/ketrand-pg.XXXXXX")
chmod 755 "$root"
[ "$(id -u)" -eq 0 ] && chown postgres "$root"
# Enough for "stop" from the start; a start that fails part-way cleans up
# after itself.
printf 'status=starting\nbindir=%s\nroot=%s\n' "$bindir" "$root" >"$facts"
started=no
trap '[ "$started" = yes ] || bash "$0" stop "$state"' EXIT

secret() { head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n'; }
admin_pw=$(secret)
# The account passwords hold characters that would break a connection
# string if anything spliced them into one.
scott_pw="s/$(secret)' =x"
reader_pw="r $(secret)\\"

pwfile="$root/admin.pw"
printf '%s\n' "$admin_pw" >"$pwfile"
chmod 600 "$pwfile"
[ "$(id -u)" -eq 0 ] && chown postgres "$pwfile"

as_owner "$bindir/initdb" -D "$root/main" -U ketrand_admin --pwfile="$pwfile" \
  -A scram-sha-256 -E UTF8 --locale=C --no-sync --no-instructions >"$root/initdb.log" 2>&1 || {
  cat "$root/initdb.log" >&2
  exit 1
}
rm -f "$pwfile"

cat >>"$root/main/postgresql.conf" <<EOF
listen_addresses = '127.0.0.1'
unix_socket_directories = ''
fsync = off
synchronous_commit = off
full_page_writes = off
shared_buffers = 16MB
max_connections = 60
password_encryption = 'scram-sha-256'
log_connections = on
log_disconnections = on
log_statement = 'all'
lc_messages = 'C'
EOF
cat >"$root/main/pg_hba.conf" <<EOF
host all all 127.0.0.1/32 scram-sha-256
host replication ketrand_admin 127.0.0.1/32 scram-sha-256
EOF

# Starts the cluster of data folder $1 and prints its port.  pg_ctl waits
# until the server accepts connections; the server records its own pid in
# the folder's postmaster.pid, which stop_cluster stops.  A start that
# fails because the port was taken meanwhile is retried on another port;
# any other failure stops what was started, prints the server's words and
# fails at once.
start_cluster() {
  local port attempt logged
  for attempt in 1 2 3 4 5 6 7 8; do
    port=$(free_port)
    logged=$(cat "$1/server.log" 2>/dev/null | wc -l)
    if as_owner "$bindir/pg_ctl" start -D "$1" -w -t 60 -l "$1/server.log" \
      -o "-p $port" >/dev/null 2>&1; then
      echo "$port"
      return 0
    fi
    # A server still starting when pg_ctl gave up holds the folder.
    stop_cluster "$1"
    if tail -n "+$((logged + 1))" "$1/server.log" 2>/dev/null |
      grep -qiE 'could not bind|address already in use|could not create any TCP/IP sockets'; then
      echo "pg_fixture: port $port was taken; another port (attempt $attempt of 8)" >&2
      continue
    fi
    echo "pg_fixture: the server of $1 did not start:" >&2
    tail -n "+$((logged + 1))" "$1/server.log" 2>/dev/null | tail -n 20 >&2 || true
    return 1
  done
  echo "pg_fixture: no free port for the server of $1 after 8 attempts" >&2
  return 1
}

port=$(start_cluster "$root/main")

export PGPASSWORD="$admin_pw"
# psql states its character set: the fixture's names are UTF-8 whatever
# the locale.
export PGCLIENTENCODING=UTF8
psql_admin() {  # runs SQL from standard input as the administrator
  "$bindir/psql" -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U ketrand_admin "$@"
}

# The passwords are set with statement logging off for that session, so
# that they never reach the server log.
psql_admin -d postgres -v scott_pw="$scott_pw" -v reader_pw="$reader_pw" <<'EOF'
SET log_statement = 'none';
CREATE ROLE scott LOGIN PASSWORD :'scott_pw';
CREATE ROLE reader LOGIN PASSWORD :'reader_pw';
CREATE ROLE lister LOGIN PASSWORD :'scott_pw';
RESET log_statement;
CREATE DATABASE shop;
REVOKE TEMPORARY ON DATABASE shop FROM PUBLIC;
GRANT TEMPORARY ON DATABASE shop TO scott;
EOF
psql_admin -d shop -f "$here/fixture.sql" >/dev/null
# lister: scott's password, the ORDERS table alone, and no test but those
# of several hosts, which count its logins on the primary and the standby.
echo 'GRANT SELECT ON orders TO lister;' | psql_admin -d shop

# The spare cluster: a copy of the finished main one, on its own port.
as_owner "$bindir/pg_ctl" stop -D "$root/main" -m fast -w >/dev/null
as_owner cp -a "$root/main" "$root/spare"
as_owner rm -f "$root/spare/server.log"
# With KETRAND_TLS_SPARE the spare serves TLS too (tls_certificate).
tls=$(tls_certificate "$root/tls")
if [ -n "$tls" ]; then
  as_owner cp "$tls/server.crt" "$tls/server.key" "$root/spare/"
  echo "ssl = on" | as_owner tee -a "$root/spare/postgresql.conf" >/dev/null
fi
port=$(start_cluster "$root/main")
spare_port=$(start_cluster "$root/spare")

# The standby: a base backup of main that follows it (-R writes the
# primary's connection and standby.signal); it answers read-only queries.
as_owner env PGPASSWORD="$admin_pw" "$bindir/pg_basebackup" -h 127.0.0.1 -p "$port" -U ketrand_admin \
  -D "$root/standby" -R -X stream --no-sync >"$root/basebackup.log" 2>&1 || {
  cat "$root/basebackup.log" >&2
  exit 1
}
as_owner rm -f "$root/standby/server.log"
standby_port=$(start_cluster "$root/standby")

umask 077
cat >"$facts.new" <<EOF
status=ready
bindir=$bindir
root=$root
host=127.0.0.1
port=$port
spare_port=$spare_port
standby_port=$standby_port
database=shop
admin_user=ketrand_admin
admin_password=$admin_pw
scott_password=$scott_pw
reader_password=$reader_pw
log=$root/main/server.log
spare_log=$root/spare/server.log
spare_tls_ca=${tls:+$tls/server.crt}
EOF
mv "$facts.new" "$facts"
started=yes
echo "pg_fixture: servers on 127.0.0.1 ports $port and $spare_port, standby on $standby_port ($root)"
