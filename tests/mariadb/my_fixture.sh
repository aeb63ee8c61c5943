#!/usr/bin/env bash
# my_fixture.sh - the throwaway MariaDB servers of the test suite.
#
#   my_fixture.sh start STATEDIR       make and start the fresh servers
#   my_fixture.sh stop STATEDIR        stop them and remove their folder
#   my_fixture.sh stop-spare STATEDIR  stop only the spare server
#
# "main" serves every test; "spare" is a copy that one test stops on
# purpose; "tls" is a copy that also offers TLS, with a certificate made
# for the run (openssl; without it there is no "tls" server and its
# tests skip).  All run as an unprivileged user (as root the `mysql` system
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
fixture_suite=MariaDB
fixture_name=my_fixture
fixture_args "$@"
# shellcheck source=my_servers.sh
. "$here/my_servers.sh"

case "$cmd" in
  stop | stop-spare)
    [ -f "$facts" ] || exit 0
    root=$(fact root)
    [ -n "$root" ] || exit 0
    stop_server "$root/spare"
    [ "$cmd" = stop-spare ] && exit 0
    stop_server "$root/tls"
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

# The bootstrap server gets a temporary folder of its own too: a server
# that starts removes the temporary tables it finds in its folder.
as_owner mkdir -p "$root/install.tmp"
as_owner "$install_db" --no-defaults --datadir="$root/main" --tmpdir="$root/install.tmp" --auth-root-authentication-method=socket \
  --auth-root-socket-user="$(id -un)" --skip-test-db --skip-name-resolve >"$root/install.log" 2>&1 || {
  cat "$root/install.log" >&2
  exit 1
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

# The spare server: a copy of the finished main one, on its own port.  The
# TLS server: another copy, with a throwaway certificate for 127.0.0.1
# and localhost that is also its own authority.
tls_port=""
tls_ca=""
make_tls=no
if command -v openssl >/dev/null 2>&1 &&
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost \
    -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
    -keyout "$root/tls-key.pem" -out "$root/tls-cert.pem" >/dev/null 2>&1; then
  make_tls=yes
  [ "$(id -u)" -eq 0 ] && chown mysql "$root/tls-key.pem" "$root/tls-cert.pem"
fi
stop_server "$root/main"
for copy in spare tls; do
  [ "$copy" = tls ] && [ "$make_tls" = no ] && continue
  as_owner cp -a "$root/main" "$root/$copy"
  as_owner rm -f "$root/$copy/general.log" "$root/$copy/error.log"
done
port=$(start_server "$root/main" "$root/main.sock")
spare_port=$(start_server "$root/spare" "$root/spare.sock")
if [ "$make_tls" = yes ]; then
  tls_port=$(start_server "$root/tls" "$root/tls.sock" --ssl-cert="$root/tls-cert.pem" \
    --ssl-key="$root/tls-key.pem")
  tls_ca="$root/tls-cert.pem"
fi

umask 077
cat >"$facts.new" <<EOF
status=ready
root=$root
host=127.0.0.1
port=$port
spare_port=$spare_port
tls_port=$tls_port
tls_ca=$tls_ca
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
echo "my_fixture: servers on 127.0.0.1 ports $port, $spare_port and ${tls_port:-no} TLS ($root)"
