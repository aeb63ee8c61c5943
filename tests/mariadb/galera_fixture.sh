#!/usr/bin/env bash
# galera_fixture.sh - a throwaway three-node MariaDB Galera cluster for the
# tests of connect identifiers with several hosts.
#
#   galera_fixture.sh start STATEDIR          make and start the cluster
#   galera_fixture.sh stop STATEDIR           stop every node, remove the folder
#   galera_fixture.sh stop-node N STATEDIR    stop node N (1 to 3)
#   galera_fixture.sh start-node N STATEDIR   start node N again; it rejoins
#
# The nodes run as the main fixture's do (my_servers.sh): as an
# unprivileged user, on 127.0.0.1 only, on free ports, with no option file
# read.  Node 1 is made, given the test database and the account scott,
# and shut down cleanly; nodes 2 and 3 start from copies of its folder, so
# that they join with its state and no state transfer is needed.
# STATEDIR/facts tells the tests the nodes' ports and sockets and scott's
# password; without the server or the Galera library (Debian package
# galera-4) it says so, and the tests skip.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../server_fixture.sh
. "$here/../server_fixture.sh"
fixture_owner=mysql
fixture_suite=Galera
fixture_name=galera_fixture
node=""
case "${1:-}" in
  stop-node | start-node)
    node=${2:-}
    case "$node" in 1 | 2 | 3) ;; *) echo "usage: $0 $1 1|2|3 STATEDIR" >&2; exit 2 ;; esac
    set -- "$1" "${3:-}"
    ;;
esac
fixture_args "$@"
# shellcheck source=my_servers.sh
. "$here/my_servers.sh"

provider=/usr/lib/galera/libgalera_smm.so
server=$(find_tool mariadbd mysqld) || server=""
client=$(find_tool mariadb mysql) || client=""

# The options of node $1 (its ports from the facts file) beyond the main
# fixture's: Galera on, the cluster's three addresses, its own group and
# transfer ports.
node_options() {
  local n=$1
  printf '%s\n' --wsrep-on=ON --wsrep-provider="$provider" --wsrep-cluster-name=ketrand \
    --wsrep-cluster-address="gcomm://127.0.0.1:$(fact group_port_1),127.0.0.1:$(fact group_port_2),127.0.0.1:$(fact group_port_3)" \
    --wsrep-node-name="n$n" --wsrep-node-address="127.0.0.1:$(fact "group_port_$n")" \
    --wsrep-provider-options="gmcast.listen_addr=tcp://127.0.0.1:$(fact "group_port_$n");ist.recv_addr=127.0.0.1:$(fact "ist_port_$n");gcache.size=8M" \
    --wsrep-sst-receive-address="127.0.0.1:$(fact "sst_port_$n")" --wsrep-sst-method=rsync \
    --binlog-format=ROW --innodb-autoinc-lock-mode=2 --default-storage-engine=InnoDB
}

# The options of an attempt ($1) to start node $node_n: node_options and
# $node_extra.  An attempt after the first (a port was taken) first moves
# the node's group and transfer ports to free ones as well, since any of
# them may have been the taken one; the other nodes need not know them
# (a joining node introduces itself).
node_attempt_options() {
  local n=$node_n k
  if [ "$1" -gt 1 ]; then
    for k in group ist sst; do
      sed -i "s/^${k}_port_$n=.*/${k}_port_$n=$(free_port)/" "$facts"
    done
  fi
  node_options "$n"
  [ ${#node_extra[@]} -eq 0 ] || printf '%s\n' "${node_extra[@]}"
}

# Starts node $1 (more options may follow), waits until it is part of the
# primary component and in step with it, and sets fact port_$1.
start_node() {
  local n=$1 port state
  shift
  node_n=$n
  node_extra=("$@")
  port=$(server_options=node_attempt_options start_server "$root/n$n" "$root/n$n.sock") || return 1
  for _ in $(seq 1 300); do
    state=$(client_at "$root/n$n.sock" -N -e "select variable_value from information_schema.global_status where variable_name = 'WSREP_LOCAL_STATE_COMMENT'" 2>/dev/null || true)
    [ "$state" = Synced ] && break
    sleep 0.1
  done
  if [ "$state" != Synced ]; then
    echo "$fixture_name: node $n did not reach the Synced state within 30 seconds (${state:-no answer})" >&2
    return 1
  fi
  sed -i "/^port_$n=/d" "$facts"
  echo "port_$n=$port" >>"$facts"
}

case "$cmd" in
  stop)
    [ -f "$facts" ] || exit 0
    root=$(fact root)
    [ -n "$root" ] || exit 0
    for n in 3 2 1; do stop_server "$root/n$n"; done
    case "$root" in
      */ketrand-galera.*) rm -rf "$root" ;;
    esac
    rm -f "$facts"
    exit 0
    ;;
  stop-node)
    root=$(fact root)
    [ -n "$root" ] || exit 1
    stop_server "$root/n$node"
    exit 0
    ;;
  start-node)
    root=$(fact root)
    [ -n "$root" ] || exit 1
    start_node "$node"
    exit 0
    ;;
  start) ;;
  *) echo "$0: unknown command $cmd" >&2; exit 2 ;;
esac

mkdir -p "$state"
bash "$0" stop "$state" || true

[ -n "$server" ] || unavailable "the MariaDB server (Debian package mariadb-server) is not installed"
[ -n "$client" ] || unavailable "the mariadb client (Debian package mariadb-client) is not installed"
[ -f "$provider" ] || unavailable "the Galera library (Debian package galera-4) is not installed"
install_db=$(find_tool mariadb-install-db mysql_install_db) ||
  unavailable "mariadb-install-db (Debian package mariadb-server) is not installed"
if [ "$(id -u)" -eq 0 ] && ! id mysql >/dev/null 2>&1; then
  unavailable "running as root and there is no mysql user to run the server as"
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/ketrand-galera.XXXXXX")
chmod 755 "$root"
[ "$(id -u)" -eq 0 ] && chown mysql "$root"
{
  echo "status=starting"
  echo "root=$root"
  for n in 1 2 3; do
    echo "group_port_$n=$(free_port)"
    echo "ist_port_$n=$(free_port)"
    echo "sst_port_$n=$(free_port)"
  done
} >"$facts"
started=no
trap '[ "$started" = yes ] || bash "$0" stop "$state"' EXIT

secret() { head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n'; }
scott_pw="g/$(secret)' =x"

# The bootstrap server gets a temporary folder of its own too: a server
# that starts removes the temporary tables it finds in its folder.
as_owner mkdir -p "$root/install.tmp"
as_owner "$install_db" --no-defaults --datadir="$root/n1" --tmpdir="$root/install.tmp" --auth-root-authentication-method=socket \
  --auth-root-socket-user="$(id -un)" --skip-test-db --skip-name-resolve >"$root/install.log" 2>&1 || {
  cat "$root/install.log" >&2
  exit 1
}

# Node 1 alone, as a new cluster, for the database and the account.
start_node 1 --wsrep-new-cluster
quoted() { printf '%s' "$1" | sed "s/'/''/g"; }
client_at "$root/n1.sock" --batch <<EOF
SET SESSION sql_log_off = 1;
SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES';
CREATE USER scott@'127.0.0.1' IDENTIFIED BY '$(quoted "$scott_pw")';
CREATE DATABASE shop CHARACTER SET latin1;
CREATE TABLE shop.orders (
  order_id DECIMAL(10) NOT NULL PRIMARY KEY,
  customer_name VARCHAR(40),
  amount DECIMAL(12,2)
);
GRANT SELECT ON shop.* TO scott@'127.0.0.1';
EOF

# A clean shutdown records the state, which the copies share; node 1 then
# starts the cluster again and the others join it.
stop_server "$root/n1"
for n in 2 3; do
  as_owner cp -a "$root/n1" "$root/n$n"
  as_owner rm -f "$root/n$n/error.log" "$root/n$n/general.log"
done
start_node 1 --wsrep-new-cluster
start_node 2
start_node 3

umask 077
{
  grep -v '^status=' "$facts"
  echo "scott_password=$scott_pw"
  echo "client=$client"
  echo "socket_user=$socket_user"
  for n in 1 2 3; do echo "socket_$n=$root/n$n.sock"; done
  echo "status=ready"
} >"$facts.new"
mv "$facts.new" "$facts"
started=yes
echo "$fixture_name: nodes on 127.0.0.1 ports $(fact port_1), $(fact port_2) and $(fact port_3) ($root)"
