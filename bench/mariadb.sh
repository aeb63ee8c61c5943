#!/usr/bin/env bash
# mariadb.sh - measures ketrand against the MariaDB client on the same
# databases of a throwaway MariaDB server, and writes the figures to
# bench/RESULTS-mariadb.md.
#
#   bash bench/mariadb.sh
#
# What it does, from a fresh clone:
#   1. builds a Release ketrand and the runner bench_alternate in
#      build/bench (as bench/run.sh does);
#   2. starts a MariaDB server in a new folder under $TMPDIR (127.0.0.1
#      only, a free port, run as the mysql user when started as root, no
#      option file read) with three databases owned by a fresh account
#      with a fresh password: `small` (ORDERS), `big` (10,000 tables of 20
#      columns and ORDERS), `wide` (an ORDERS of 1,000 columns); the tables
#      are MyISAM, as InnoDB rows cannot hold 1,000 columns;
#   3. runs, round by round and alternating (bench_alternate), ketrand,
#      `mariadb -e 'describe orders'` and the client's bare connection
#      (`mariadb -e 'select 1'`) as the floor, over TCP; the databases
#      share one server, and ketrand lists ORDERS of every database, so
#      for each case the other databases' ORDERS are renamed away;
#   4. rewrites bench/RESULTS-mariadb.md and stops the server.
#
# RUNS (default 200) and WARMUP (default 10) set the rounds per case.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
build="$src/build/bench"
runs=${RUNS:-200}
warmup=${WARMUP:-10}
say() { echo "bench: $*" >&2; }

sh "$src/tools/setup-debian.sh"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DKETRAND_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target ketrand bench_alternate >/dev/null
ketrand="$build/bin/ketrand"
alternate="$build/bin/bench_alternate"

server=$(command -v mariadbd || echo /usr/sbin/mariadbd)
client=$(command -v mariadb)
install_db=$(command -v mariadb-install-db)
as_owner() { if [ "$(id -u)" -eq 0 ]; then runuser -u mysql -- "$@"; else "$@"; fi; }

work=$(mktemp -d "${TMPDIR:-/tmp}/ketrand-mybench.XXXXXX")
chmod 755 "$work"
[ "$(id -u)" -eq 0 ] && chown mysql "$work"
pid=""
cleanup() {
  # The server's own process id (the one started is runuser's when root).
  local server_pid
  server_pid=$(cat "$work/data/pid" 2>/dev/null || true)
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    for _ in $(seq 1 300); do
      kill -0 "$server_pid" 2>/dev/null || break
      sleep 0.1
    done
  fi
  [ -n "$pid" ] && wait "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

say "starting the MariaDB server"
as_owner "$install_db" --no-defaults --datadir="$work/data" --auth-root-authentication-method=socket \
  --auth-root-socket-user="$(id -un)" --skip-test-db --skip-name-resolve >"$work/install.log" 2>&1
free_port() {
  while :; do
    p=$(($(od -An -tu2 -N2 /dev/urandom | tr -d ' ') % 30000 + 20000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return; fi
  done
}
port=$(free_port)
as_owner mkdir "$work/tmp"
as_owner "$server" --no-defaults --datadir="$work/data" --socket="$work/s" --port="$port" \
  --tmpdir="$work/tmp" \
  --bind-address=127.0.0.1 --pid-file="$work/data/pid" --log-error="$work/data/error.log" \
  --skip-name-resolve --character-set-server=utf8mb4 --innodb-buffer-pool-size=64M \
  --default-storage-engine=MyISAM \
  --innodb-flush-log-at-trx-commit=0 --skip-log-bin </dev/null >/dev/null 2>&1 &
pid=$!
for _ in $(seq 1 300); do
  "$client" --no-defaults -uroot --socket="$work/s" -e 'select 1' >/dev/null 2>&1 && break
  sleep 0.1
done
root_sql() { "$client" --no-defaults -uroot --socket="$work/s" --batch "$@"; }
bench_pw=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')
root_sql <<EOF
SET SESSION sql_log_off = 1;
CREATE USER bench@'127.0.0.1' IDENTIFIED BY '$bench_pw';
CREATE DATABASE small DEFAULT CHARACTER SET latin1;
CREATE DATABASE big DEFAULT CHARACTER SET latin1;
CREATE DATABASE wide DEFAULT CHARACTER SET latin1;
GRANT SELECT ON small.* TO bench@'127.0.0.1';
GRANT SELECT ON big.* TO bench@'127.0.0.1';
GRANT SELECT ON wide.* TO bench@'127.0.0.1';
EOF
# schema KIND: the whole schema of one database, as in bench/run.sh.
schema() {
  awk -v kind="$1" '
    function table(name, n,    i) {
      printf "CREATE TABLE %s (", name
      for (i = 1; i <= n; i++)
        printf "%sc%04d %s%s", (i > 1 ? ", " : ""), i, t[(i - 1) % 4 + 1], (i % 5 == 1 ? " NOT NULL" : "")
      print ");"
    }
    BEGIN {
      split("decimal(10) varchar(40) decimal(12,2) date", t, " ")
      if (kind == "wide") { table("orders", 1000); exit }
      if (kind == "big") for (k = 1; k <= 10000; k++) table(sprintf("t%05d", k), 20)
      print "CREATE TABLE orders (order_id decimal(10) NOT NULL, customer_name varchar(40), " \
            "amount decimal(12,2), quantity int, created date NOT NULL, " \
            "delivery_instructions varchar(200));"
    }'
}
for k in small big wide; do
  say "making the database $k"
  schema "$k" | root_sql "$k"
done

"$ketrand" -l "bench/$bench_pw@mysql://127.0.0.1:$port/small" orders >/dev/null || {
  "$ketrand" -h -l "bench/$bench_pw@mysql://127.0.0.1:$port/small" orders >&2 || true
  echo "bench: ketrand cannot read the small database" >&2
  exit 1
}
export MYSQL_PWD="$bench_pw"
figures="$work/figures"
: >"$figures"
for k in small big wide; do
  # The dictionary lists ORDERS of every database the account sees (the
  # client's describe reads the current one's only): the other two
  # databases' ORDERS are renamed out of the way for the case.
  for o in small big wide; do
    [ "$o" = "$k" ] || echo "RENAME TABLE $o.orders TO $o.parked_orders;"
  done | root_sql
  say "measuring $k ($runs rounds)"
  out=$("$alternate" "$runs" "$warmup" \
    "$ketrand" -l "bench/$bench_pw@mysql://127.0.0.1:$port/$k" orders :: \
    "$client" --no-defaults -h 127.0.0.1 -P "$port" -u bench "$k" -e 'describe orders' :: \
    "$client" --no-defaults -h 127.0.0.1 -P "$port" -u bench "$k" -e 'select 1')
  echo "$k|$(echo "$out" | sed -n 's/^1 //p')|$(echo "$out" | sed -n 's/^2 //p')|$(echo "$out" | sed -n 's/^3 //p')" >>"$figures"
  for o in small big wide; do
    [ "$o" = "$k" ] || echo "RENAME TABLE $o.parked_orders TO $o.orders;"
  done | root_sql
done
unset MYSQL_PWD

commit=$(git -C "$src" rev-parse --short HEAD 2>/dev/null || echo unknown)
{
  echo "# Benchmark results: MariaDB"
  echo
  echo "Written by \`bash bench/mariadb.sh\`; every run rewrites this file."
  echo
  echo "- date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "- machine: $(nproc) cores, $(uname -sr)"
  echo "- ketrand: commit $commit, Release build"
  echo "- server and client: $("$server" --version | sed 's/^.*Ver //'), $("$client" --version | sed 's/^.*Ver //')"
  echo "- method: $runs rounds per case after $warmup warm-up rounds, one run of each command per"
  echo "  round, their order reversed every other round (bench_alternate); wall time from start"
  echo "  to exit, output to /dev/null; memory is the largest peak resident set of all runs."
  echo "  Everything over TCP to 127.0.0.1, the client reading no option file."
  echo "- databases (latin1): \`small\` holds ORDERS (6 columns); \`big\` 10,000 tables of 20"
  echo "  columns and ORDERS; \`wide\` an ORDERS of 1,000 columns."
  echo
  echo "The floor is \`mariadb -e 'select 1'\`: the client's connection, login and one trivial"
  echo "query. Target: ketrand ≤ 0.8 × \`mariadb -e 'describe orders'\`."
  echo
  echo "| database | ketrand ms | describe ms | ratio to describe | floor ms | ratio to floor | ketrand peak KiB | client peak KiB |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|"
  while IFS='|' read -r k a b c; do
    read -r am _ _ ap _ <<<"$a"
    read -r bm _ _ bp _ <<<"$b"
    read -r cm _ <<<"$c"
    echo "| $k | $am | $bm | $(awk -v x="$am" -v y="$bm" 'BEGIN { printf "%.2f", x / y }') | $cm | $(awk -v x="$am" -v y="$cm" 'BEGIN { printf "%.2f", x / y }') | $ap | $bp |"
  done <"$figures"
} >"$here/RESULTS-mariadb.md.new"
mv "$here/RESULTS-mariadb.md.new" "$here/RESULTS-mariadb.md"
say "figures written to bench/RESULTS-mariadb.md"
cat "$here/RESULTS-mariadb.md"
