#!/usr/bin/env bash
# my_fixture.sh - the throwaway MariaDB servers of the test suite.
#
#   my_fixture.sh start STATEDIR       make and start two fresh servers
#   my_fixture.sh stop STATEDIR        stop them and remove their folder
#   my_fixture.sh stop-spare STATEDIR  stop only the spare server
#
# "main" serves every test; "spare" is a copy that one test stops on
# purpose.  Both run as an unprivileged user (as root the `mysql` system
# user) in a new folder under $TMPDIR, listen on 127.0.0.1 only, on free
# ports, and on a socket in that folder; no option file is read.  Every
# connection and statement goes to the general log, failed logins to the
# error log, so that the tests can check that no password reaches either.
# The databases and tables come from fixture.sql beside this script; the
# accounts (scott, reader, and an administrator for the tests' own use)
# get passwords made fresh for every run.  STATEDIR/facts tells the tests
# how to reach the servers; when the MariaDB server binaries are missing
# it says so, and the tests skip.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../server_fixture.sh
. "$here/../server_fixture.sh"
fixture_owner=mysql
fixture_args "$@"

# Stops the server of data folder $1, the very process start_server
# started (its pid recorded beside the folder; the server's own pid file
# when that record is missing), and waits until it has gone: TERM, then
# KILL after 30 seconds.
stop_server() {
  local pid
  [ -n "$1" ] || return 0
  pid=$(cat "$1.fixture-pid" 2>/dev/null || cat "$1/server.pid" 2>/dev/null || true)
  if is_server "$pid" "--datadir=$1"; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 300); do
      is_server "$pid" "--datadir=$1" || break
      sleep 0.1
    done
    if is_server "$pid" "--datadir=$1"; then
      kill -KILL "$pid" 2>/dev/null || true
      for _ in $(seq 1 50); do
        is_server "$pid" "--datadir=$1" || break
        sleep 0.1
      done
    fi
  fi
  rm -f "$1.fixture-pid"
}

case "$cmd" in
  stop | stop-spare)
    [ -f "$facts" ] || exit 0
    root=$(fact root)
    [ -n "$root" ] || exit 0
    stop_server "$root/spare"
    [ "$cmd" = stop-spare ] && exit 0
    stop_server "$root/main"
    case "$root" in
      */ketrand-my.*) rm -rf "$root" ;;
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

unavailable() {
  printf 'status=unavailable\nreason=%s\n' "$1" >"$facts"
  echo "my_fixture: $1; the MariaDB tests will be skipped" >&2
  exit 0
}
find_tool() {  # the first of the names that is installed
  local n
  for n in "$@"; do
    command -v "$n" 2>/dev/null && return 0
    [ -x "/usr/sbin/$n" ] && { echo "/usr/sbin/$n"; return 0; }
  done
  return 1
}
server=$(find_tool mariadbd mysqld) || unavailable "the MariaDB server (Debian package mariadb-server) is not installed"
install_db=$(find_tool mariadb-install-db mysql_install_db) ||
  unavailable "mariadb-install-db (Debian package mariadb-server) is not installed"
client=$(find_tool mariadb mysql) || unavailable "the mariadb client (Debian package mariadb-client) is not installed"
if [ "$(id -u)" -eq 0 ] && ! id mysql >/dev/null 2>&1; then
  unavailable "running as root and there is no mysql user to run the server as"
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/ketrand-my.XXXXXX")
chmod 755 "$root"
[ "$(id -u)" -eq 0 ] && chown mysql "$root"
# Enough for "stop" from the start; a start that fails part-way cleans up
# after itself.
printf 'status=starting\nroot=%s\n' "$root" >"$facts"
started=no
trap '[ "$started" = yes ] || bash "$0" stop "$state"' EXIT

secret() { head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n'; }
admin_pw=$(secret)
# The account passwords hold characters that would break a statement or
# an option string if anything spliced them into one.
scott_pw="s/$(secret)' =x"
reader_pw="r $(secret)\\"

as_owner "$install_db" --no-defaults --datadir="$root/main" --auth-root-authentication-method=socket \
  --auth-root-socket-user="$(id -un)" --skip-test-db --skip-name-resolve >"$root/install.log" 2>&1 || {
  cat "$root/install.log" >&2
  exit 1
}

# A port nothing listens on now; the server start is retried on a clash.
free_port() {
  while :; do
    p=$(( $(od -An -tu2 -N2 /dev/urandom | tr -d ' ') % 30000 + 20000 ))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return; fi
  done
}

# The caller's account on the servers: mariadb-install-db made it for the
# system user running this script, reached over the socket with no
# password.  Every client run states its character set, so that names
# such as `café` mean the same whatever the locale.
socket_user=$(id -un)
client_at() {  # $1: socket; runs the client as socket_user there
  local sock=$1
  shift
  "$client" --no-defaults --default-character-set=utf8mb4 -u"$socket_user" --socket="$sock" "$@"
}

# Starts a server on data folder $1 and socket $2 and prints its port once
# the caller's account can log in over the socket.  The server's pid (the
# background job runs it by exec, so $! is the server itself) goes to
# $1.fixture-pid for stop_server.  A start that fails because the port was
# taken meanwhile is retried on another port; any other failure (the
# server ends, a refused login, no answer within 30 seconds) stops that
# server, says why on standard error and fails at once.
start_server() {
  local port pid out attempt logged
  for attempt in 1 2 3 4 5 6 7 8; do
    port=$(free_port)
    rm -f "$1/server.pid" "$2"
    logged=$(cat "$1/error.log" 2>/dev/null | wc -l)
    # A temporary folder of its own: a server that starts removes the
    # temporary tables it finds in its folder, also another server's.
    as_owner mkdir -p "$1.tmp"
    owner_exec setsid "$server" --no-defaults --datadir="$1" --socket="$2" --port="$port" \
      --tmpdir="$1.tmp" \
      --bind-address=127.0.0.1 --pid-file="$1/server.pid" --log-error="$1/error.log" \
      --general-log=1 --general-log-file="$1/general.log" --log-warnings=2 \
      --skip-name-resolve --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
      --innodb-buffer-pool-size=16M --innodb-flush-log-at-trx-commit=0 --skip-log-bin \
      --max-connections=500 --max-connect-errors=1000000 </dev/null >/dev/null 2>&1 &
    pid=$!
    echo "$pid" >"$1.fixture-pid"
    out="the server did not answer on its socket within 30 seconds"
    for _ in $(seq 1 300); do
      if out=$(client_at "$2" -e 'select 1' 2>&1 >/dev/null); then
        echo "$port"
        return 0
      fi
      if ! kill -0 "$pid" 2>/dev/null; then
        out="the server ended"
        break
      fi
      case "$out" in
        *"ERROR 2002"* | *"ERROR 2013"* | *"ERROR 2006"*) out="the server did not answer on its socket within 30 seconds" ;;  # not listening yet
        *) break ;;
      esac
      sleep 0.1
    done
    stop_server "$1"
    wait "$pid" 2>/dev/null || true
    if [ "$out" = "the server ended" ] &&
      tail -n "+$((logged + 1))" "$1/error.log" 2>/dev/null | grep -qiE 'address already in use|bind on tcp/ip port'; then
      echo "my_fixture: port $port was taken; another port (attempt $attempt of 8)" >&2
      continue
    fi
    echo "my_fixture: the server of $1 did not start: $out" >&2
    tail -n "+$((logged + 1))" "$1/error.log" 2>/dev/null | tail -n 20 >&2 || true
    return 1
  done
  echo "my_fixture: no free port for the server of $1 after 8 attempts" >&2
  return 1
}

port=$(start_server "$root/main" "$root/main.sock")

root_sql() {  # runs SQL from standard input as the caller's all-powerful account
  client_at "$root/main.sock" --batch "$@"
}
quoted() { printf '%s' "$1" | sed "s/'/''/g"; }

# The passwords are set with the general log off for that session, so
# that they never reach it; quote doubling is the only escaping.
root_sql <<EOF
SET SESSION sql_log_off = 1;
SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES';
CREATE USER ketrand_admin@'127.0.0.1' IDENTIFIED BY '$(quoted "$admin_pw")';
GRANT ALL PRIVILEGES ON *.* TO ketrand_admin@'127.0.0.1' WITH GRANT OPTION;
CREATE USER scott@'127.0.0.1' IDENTIFIED BY '$(quoted "$scott_pw")';
CREATE USER scott@localhost IDENTIFIED BY '$(quoted "$scott_pw")';
CREATE USER reader@'127.0.0.1' IDENTIFIED BY '$(quoted "$reader_pw")';
CREATE USER reader@localhost IDENTIFIED BY '$(quoted "$reader_pw")';
EOF
root_sql <"$here/fixture.sql"
grants=""
for who in "scott@'127.0.0.1'" "scott@localhost"; do
  for t in orders types_t wide_t MIXED_TABLE Mixed \`select\` \`café\` kinds_view colpriv_t scratch_t; do
    grants="$grants GRANT SELECT ON shop.$t TO $who;"
  done
  grants="$grants GRANT INSERT, UPDATE, DELETE ON shop.scratch_t TO $who;
    GRANT SELECT, INSERT ON shop.kinds_seq TO $who;
    GRANT SELECT ON sales.* TO $who; GRANT SELECT ON archive.* TO $who;"
done
for who in "reader@'127.0.0.1'" "reader@localhost"; do
  grants="$grants GRANT SELECT ON shop.orders TO $who; GRANT SELECT (visible) ON shop.colpriv_t TO $who;"
done
echo "$grants" | root_sql

# The spare server: a copy of the finished main one, on its own port.
stop_server "$root/main"
as_owner cp -a "$root/main" "$root/spare"
as_owner rm -f "$root/spare/general.log" "$root/spare/error.log"
port=$(start_server "$root/main" "$root/main.sock")
spare_port=$(start_server "$root/spare" "$root/spare.sock")

umask 077
cat >"$facts.new" <<EOF
status=ready
root=$root
host=127.0.0.1
port=$port
spare_port=$spare_port
socket=$root/main.sock
database=shop
admin_user=ketrand_admin
admin_password=$admin_pw
scott_password=$scott_pw
reader_password=$reader_pw
general_log=$root/main/general.log
error_log=$root/main/error.log
EOF
mv "$facts.new" "$facts"
started=yes
echo "my_fixture: servers on 127.0.0.1 ports $port and $spare_port ($root)"
