#!/usr/bin/env bash
# run.sh - measures ketrand on all three engines against the least a
# client of the same library does for the same answer (the floor) and
# against the tool a user would otherwise run (the peer), and writes the
# figures to bench/RESULTS.md.
#
#   bash bench/run.sh
#
# What it does, from a fresh clone:
#   1. makes sure the build and server packages are there (the test set
#      of tools/setup-debian.sh: servers, clients, Google Benchmark);
#   2. builds a Release ketrand, the runner bench_alternate and the floor
#      clients (floor_sqlite.c, floor_pg.c, floor_mariadb.c) in build/bench
#      (its own build directory);
#   3. makes three SQLite databases: `small`, an ORDERS of 3 columns;
#      `big`, 10,000 tables of 20 columns and that ORDERS; `wide`, an
#      ORDERS of 1,000 columns;
#   4. starts a throwaway PostgreSQL server (127.0.0.1 and a Unix socket
#      of its own, a free port, SCRAM password authentication, run as the
#      postgres user when started as root) with the same three databases,
#      owned by a fresh account with a fresh password;
#   5. starts a throwaway MariaDB server (127.0.0.1 and a socket of its
#      own, a free port, no option file read, run as the mysql user when
#      started as root) with the same three databases (MyISAM, as InnoDB
#      rows cannot hold 1,000 columns), each readable by an account of its
#      own, so that each account's dictionary lists one ORDERS;
#   6. runs each case's commands round by round, alternating
#      (bench_alternate): ketrand, the floor and the peer, with peak
#      resident memory (the children's ru_maxrss, as /usr/bin/time -f %M
#      gives it).  The floor is, for SQLite, a read-only open and
#      pragma_table_xinfo; for the servers at 3 columns a login with the
#      same parameters and `select 1`, at 1,000 columns the same login and
#      the cheapest catalog question that carries the columns (PostgreSQL:
#      pg_attribute joined to pg_class, format_type in SQL; MariaDB:
#      information_schema.COLUMNS for the table).  The peers: the sqlite3
#      shell reading the pragma, psql's \d, `mariadb -e 'describe orders'`;
#   7. rewrites bench/RESULTS.md (its hand-written end, from a section
#      "## Notes" or "## Earlier runs" on, is kept) and stops the servers.
#
# RUNS (default 30) and WARMUP (default 5) set the rounds per case.
# Ratios are medians of per-round ratios (bench_alternate).  A server whose
# binaries are missing is left out and the file says so.  Everything made
# lives in one folder under $TMPDIR, removed at the end.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
build="$src/build/bench"
runs=${RUNS:-30}
warmup=${WARMUP:-5}
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

say() { echo "bench: $*" >&2; }

# --- 1. Packages ---------------------------------------------------------------
sh "$src/tools/setup-debian.sh" test

# --- 2. Build ------------------------------------------------------------------
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DKETRAND_BENCH=ON >/dev/null
cmake --build "$build" -j"$jobs" --target ketrand bench_alternate bench_floor_pg \
  bench_floor_sqlite bench_print_query >/dev/null
cmake --build "$build" -j"$jobs" --target bench_floor_mariadb >/dev/null 2>&1 || true
# The micro-benchmarks exist when Google Benchmark is installed.
cmake --build "$build" -j"$jobs" --target bench_lookup >/dev/null 2>&1 || true
ketrand="$build/bin/ketrand"
alternate="$build/bin/bench_alternate"
floor_pg="$build/bin/bench_floor_pg"
floor_sqlite="$build/bin/bench_floor_sqlite"
floor_my="$build/bin/bench_floor_mariadb"
lookup="$build/bin/bench_lookup"

work=$(mktemp -d "${TMPDIR:-/tmp}/ketrand-bench.XXXXXX")
chmod 755 "$work"
pg_bindir=""
pg_data=""
sock=""
my_pid=""
my_dir=""

as_owner() {  # runs a command as the PostgreSQL cluster's owner
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
as_mysql() {  # runs a command as the MariaDB server's owner
  if [ "$(id -u)" -eq 0 ]; then runuser -u mysql -- "$@"; else "$@"; fi
}
cleanup() {
  if [ -n "$pg_data" ] && [ -f "$pg_data/postmaster.pid" ]; then
    as_owner "$pg_bindir/pg_ctl" stop -D "$pg_data" -m fast -w -t 30 >/dev/null 2>&1 ||
      as_owner "$pg_bindir/pg_ctl" stop -D "$pg_data" -m immediate -w -t 30 >/dev/null 2>&1 || true
  fi
  if [ -n "$my_dir" ]; then
    # The server's own process id (the one started is runuser's when root).
    local server_pid
    server_pid=$(cat "$my_dir/data/pid" 2>/dev/null || true)
    if [ -n "$server_pid" ]; then
      kill -TERM "$server_pid" 2>/dev/null || true
      for _ in $(seq 1 300); do
        kill -0 "$server_pid" 2>/dev/null || break
        sleep 0.1
      done
    fi
    if [ -n "$my_pid" ]; then wait "$my_pid" 2>/dev/null || true; fi
    rm -rf "$my_dir"
  fi
  rm -rf "$work"
  if [ -n "$sock" ]; then rm -rf "$sock"; fi
}
trap cleanup EXIT
free_port() {
  while :; do
    p=$(($(od -An -tu2 -N2 /dev/urandom | tr -d ' ') % 30000 + 20000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return; fi
  done
}
secret() { head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n'; }

# --- 3. Databases ----------------------------------------------------------------
# schema_sql DIALECT small|big|wide: the whole schema of one database.
# DIALECT is "sqlite" (the vendor's type names), "pg" or "my".  ORDERS has
# the first three columns of the bundled sample's ORDERS; the generated
# tables cycle through four types, every fifth column NOT NULL; the 10,000
# tables come in transactions of 500.
schema_sql() {
  awk -v d="$1" -v kind="$2" '
    function type(i) { return (d == "sqlite") ? ot[(i - 1) % 4 + 1] : (d == "pg") ? pt[(i - 1) % 4 + 1] : mt[(i - 1) % 4 + 1] }
    function table(name, n,    i) {
      printf "CREATE TABLE %s (", name
      for (i = 1; i <= n; i++)
        printf "%sc%04d %s%s", (i > 1 ? ", " : ""), i, type(i), (i % 5 == 1 ? " NOT NULL" : "")
      print ");"
    }
    BEGIN {
      split("NUMBER(10) VARCHAR2(40) NUMBER(12,2) DATE", ot, " ")
      split("numeric(10) varchar(40) numeric(12,2) date", pt, " ")
      split("decimal(10) varchar(40) decimal(12,2) date", mt, " ")
      if (kind == "wide") { table("orders", 1000); exit }
      if (kind == "big") {
        for (t = 1; t <= 10000; t++) {
          if (d != "my" && t % 500 == 1) print "BEGIN;"
          table(sprintf("t%05d", t), 20)
          if (d != "my" && t % 500 == 0) print "COMMIT;"
        }
      }
      printf "CREATE TABLE orders (order_id %s NOT NULL, customer_name %s, amount %s);\n",
        type(1), type(2), type(3)
    }'
}
kinds="small big wide"
say "making the SQLite databases"
for k in $kinds; do
  schema_sql sqlite "$k" >"$work/$k.sqlite.sql"
  schema_sql pg "$k" >"$work/$k.pg.sql"
  schema_sql my "$k" >"$work/$k.my.sql"
  sqlite3 -bail "$work/$k.db" ".read '$work/$k.sqlite.sql'"
done

# --- 4. PostgreSQL server -----------------------------------------------------------
pg_reason=""
for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V); do
  [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ] && pg_bindir=$d
done
if [ -z "$pg_bindir" ]; then
  pg_reason="the PostgreSQL server binaries (Debian package postgresql) are not installed"
elif [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then
  pg_reason="running as root and there is no postgres user to run the server as"
fi
pg_port=""
bench_pw=""
if [ -z "$pg_reason" ]; then
  say "starting the PostgreSQL server"
  mkdir "$work/pg"
  # The socket folder's name is kept short: ketrand takes a SID of at most
  # 63 bytes, and the socket's path goes into it.
  sock=$(mktemp -d "${TMPDIR:-/tmp}/kpg.XXXXXX")
  chmod 755 "$sock"
  [ "$(id -u)" -eq 0 ] && chown postgres "$sock"
  [ "$(id -u)" -eq 0 ] && chown postgres "$work/pg"
  pg_data="$work/pg/data"
  admin_pw=$(secret)
  bench_pw=$(secret)
  printf '%s\n' "$admin_pw" >"$work/pg/admin.pw"
  chmod 600 "$work/pg/admin.pw"
  [ "$(id -u)" -eq 0 ] && chown postgres "$work/pg/admin.pw"
  as_owner "$pg_bindir/initdb" -D "$pg_data" -U bench_admin --pwfile="$work/pg/admin.pw" \
    -A scram-sha-256 -E UTF8 --locale=C --no-sync >"$work/pg/initdb.log" 2>&1 || {
    cat "$work/pg/initdb.log" >&2
    exit 1
  }
  rm -f "$work/pg/admin.pw"
  as_owner sh -c "cat >>'$pg_data/postgresql.conf'" <<EOF
listen_addresses = '127.0.0.1'
unix_socket_directories = '$sock'
fsync = off
synchronous_commit = off
full_page_writes = off
password_encryption = 'scram-sha-256'
lc_messages = 'C'
EOF
  as_owner sh -c "printf '%s\\n' 'local all all scram-sha-256' \\
    'host all all 127.0.0.1/32 scram-sha-256' >'$pg_data/pg_hba.conf'"
  for _ in 1 2 3 4 5 6 7 8; do
    p=$(free_port)
    if as_owner "$pg_bindir/pg_ctl" start -D "$pg_data" -w -t 60 -l "$pg_data/server.log" \
      -o "-p $p" >/dev/null 2>&1; then
      pg_port=$p
      break
    fi
  done
  [ -n "$pg_port" ] || { cat "$pg_data/server.log" >&2; exit 1; }
  pg() {  # pg USER PASSWORD DB: runs SQL from standard input
    PGPASSWORD="$2" "$pg_bindir/psql" -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$pg_port" \
      -U "$1" -d "$3" >/dev/null
  }
  pg bench_admin "$admin_pw" postgres <<EOF
SET log_statement = 'none';
CREATE ROLE bench LOGIN PASSWORD '$bench_pw';
RESET log_statement;
CREATE DATABASE small OWNER bench;
CREATE DATABASE big OWNER bench;
CREATE DATABASE wide OWNER bench;
EOF
  say "making the PostgreSQL databases"
  for k in $kinds; do pg bench "$bench_pw" "$k" <"$work/$k.pg.sql"; done
fi

# --- 5. MariaDB server ---------------------------------------------------------------
my_reason=""
my_port=""
my_server=$(command -v mariadbd || echo /usr/sbin/mariadbd)
my_client=$(command -v mariadb || true)
my_install=$(command -v mariadb-install-db || true)
if [ ! -x "$my_server" ] || [ -z "$my_client" ] || [ -z "$my_install" ]; then
  my_reason="the MariaDB server and client (Debian packages mariadb-server, mariadb-client) are not installed"
elif [ ! -x "$floor_my" ]; then
  my_reason="the MariaDB floor client could not be built (no libmariadb to link)"
elif [ "$(id -u)" -eq 0 ] && ! id mysql >/dev/null 2>&1; then
  my_reason="running as root and there is no mysql user to run the server as"
fi
if [ -z "$my_reason" ]; then
  say "starting the MariaDB server"
  my_dir=$(mktemp -d "${TMPDIR:-/tmp}/kmy.XXXXXX")
  chmod 755 "$my_dir"
  [ "$(id -u)" -eq 0 ] && chown mysql "$my_dir"
  as_mysql "$my_install" --no-defaults --datadir="$my_dir/data" \
    --auth-root-authentication-method=socket --auth-root-socket-user="$(id -un)" \
    --skip-test-db --skip-name-resolve >"$work/my-install.log" 2>&1 || {
    cat "$work/my-install.log" >&2
    exit 1
  }
  as_mysql mkdir "$my_dir/tmp"
  my_port=$(free_port)
  as_mysql "$my_server" --no-defaults --datadir="$my_dir/data" --socket="$my_dir/s" \
    --port="$my_port" --tmpdir="$my_dir/tmp" --bind-address=127.0.0.1 \
    --pid-file="$my_dir/data/pid" --log-error="$my_dir/data/error.log" \
    --skip-name-resolve --character-set-server=utf8mb4 --innodb-buffer-pool-size=64M \
    --default-storage-engine=MyISAM --innodb-flush-log-at-trx-commit=0 --skip-log-bin \
    </dev/null >/dev/null 2>&1 &
  my_pid=$!
  for _ in $(seq 1 300); do
    "$my_client" --no-defaults -uroot --socket="$my_dir/s" -e 'select 1' >/dev/null 2>&1 && break
    sleep 0.1
  done
  my_root() { "$my_client" --no-defaults -uroot --socket="$my_dir/s" --batch "$@"; }
  my_pw=$(secret)
  {
    echo "SET SESSION sql_log_off = 1;"
    for k in $kinds; do
      echo "CREATE USER bench_$k@'127.0.0.1' IDENTIFIED BY '$my_pw';"
      echo "CREATE DATABASE $k DEFAULT CHARACTER SET latin1;"
      echo "GRANT SELECT ON $k.* TO bench_$k@'127.0.0.1';"
    done
  } | my_root
  for k in $kinds; do
    say "making the MariaDB database $k"
    my_root "$k" <"$work/$k.my.sql"
  done
fi

# --- 6. Measurements ---------------------------------------------------------------
# One line per case in $work/figures:
#   engine|case|command 1 figures|command 2 figures|...
# where each command's figures are "median p10 p90 peak median-rss ratio"
# as bench_alternate prints them (ratio: the median of the per-round
# ratios of command 1, ketrand, to this one), in the order the case lists
# its commands.
figures="$work/figures"
: >"$figures"
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

# measure ENGINE CASE -- CMD1... :: CMD2... [:: ...]
measure() {
  local engine=$1 name=$2
  shift 3
  say "measuring $engine $name ($runs rounds)"
  local out line="$engine|$name" i f
  out=$("$alternate" "$runs" "$warmup" "$@")
  for i in 1 2 3 4 5 6 7 8; do
    f=$(echo "$out" | sed -n "s/^$i //p")
    [ -n "$f" ] && line="$line|$f"
  done
  echo "$line" >>"$figures"
}

# SQLite: ketrand, the floor, the shell.
for k in $kinds; do
  measure SQLite "$k" -- \
    "$ketrand" -l "u/p@$work/$k.db" orders :: \
    "$floor_sqlite" "$work/$k.db" ORDERS :: \
    sqlite3 -readonly "$work/$k.db" "select * from pragma_table_xinfo('orders')"
done
# PostgreSQL: ketrand, the floor with "select 1", psql's \d, the floor with
# the cheapest catalog question, the floor with ketrand's own question.
if [ -n "$pg_port" ]; then
  "$build/bin/bench_print_query" ORDERS >"$work/query"
  query=$(sed '/^--$/,$d' "$work/query")
  params=()
  while IFS= read -r p; do params+=("$p"); done < <(sed '1,/^--$/d' "$work/query")
  cheap="select a.attname, a.attnotnull, format_type(a.atttypid, a.atttypmod)"
  cheap="$cheap from pg_attribute a join pg_class c on c.oid = a.attrelid"
  cheap="$cheap where c.relname = \$1 and a.attnum > 0 and not a.attisdropped order by a.attnum"
  export PGPASSWORD="$bench_pw" FLOOR_PG_PASSWORD="$bench_pw"
  for via in tcp unix; do
    if [ $via = tcp ]; then
      host=127.0.0.1
      sid="//127.0.0.1:$pg_port"
      uri="postgresql://127.0.0.1:$pg_port"
      tail=""
    else
      host="$sock"
      sid="postgresql://"
      uri="postgresql://"
      tail="?host=$sock&port=$pg_port"
    fi
    for k in $kinds; do
      measure PostgreSQL "$k $via" -- \
        "$ketrand" -l "bench/$bench_pw@$sid/$k$tail" orders :: \
        "$floor_pg" "$uri/$k$tail" bench :: \
        "$pg_bindir/psql" -X -h "$host" -p "$pg_port" -U bench -d "$k" -c '\d orders' :: \
        "$floor_pg" "$uri/$k$tail" bench "$cheap" orders :: \
        "$floor_pg" "$uri/$k$tail" bench "$query" "${params[@]}"
    done
  done
  unset PGPASSWORD FLOOR_PG_PASSWORD
fi
# MariaDB, over TCP: ketrand, the floor with "select 1", the client's
# describe, the floor with information_schema.COLUMNS for the table.
if [ -n "$my_port" ]; then
  export MYSQL_PWD="$my_pw" FLOOR_MY_PASSWORD="$my_pw"
  for k in $kinds; do
    measure MariaDB "$k" -- \
      "$ketrand" -l "bench_$k/$my_pw@mysql://127.0.0.1:$my_port/$k" orders :: \
      "$floor_my" 127.0.0.1 "$my_port" "bench_$k" "$k" :: \
      "$my_client" --no-defaults -h 127.0.0.1 -P "$my_port" -u "bench_$k" "$k" -e 'describe orders' :: \
      "$floor_my" 127.0.0.1 "$my_port" "bench_$k" "$k" "select COLUMN_NAME, IS_NULLABLE, COLUMN_TYPE from information_schema.COLUMNS where TABLE_SCHEMA = '$k' and TABLE_NAME = 'orders' order by ORDINAL_POSITION"
  done
  unset MYSQL_PWD FLOOR_MY_PASSWORD
fi
# What a process alone costs.
say "measuring the start of a process"
floor=$("$alternate" "$runs" "$warmup" /bin/true | sed -n 's/^1 //p')
# One lookup inside a connected process, by Google Benchmark.
lookups="$work/lookups.csv"
: >"$lookups"
if [ -x "$lookup" ]; then
  say "measuring lookups in process"
  KETRAND_BENCH_SQLITE="$work" KETRAND_BENCH_PG=${pg_port:+//127.0.0.1:$pg_port/} \
    KETRAND_BENCH_PG_USER=bench KETRAND_BENCH_PG_PASSWORD="$bench_pw" \
    "$lookup" --benchmark_format=csv --benchmark_min_time=0.5 >"$lookups" 2>/dev/null || : >"$lookups"
fi

load_end=$(cut -d' ' -f1-3 /proc/loadavg)

# --- 7. RESULTS.md ------------------------------------------------------------------
# The floor of a case: command 2 (SQLite's only floor; the servers'
# "select 1") for 3 columns, command 4 (the catalog question) for 1,000.
commit=$(git -C "$src" rev-parse --short HEAD 2>/dev/null || echo unknown)
if [ -n "$(git -C "$src" status --porcelain --untracked-files=no -- . ':!bench' 2>/dev/null)" ]; then
  commit="$commit (with local changes)"
fi
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
earlier=""
[ -f "$here/RESULTS.md" ] && earlier=$(sed -n '/^## \(Notes\|Earlier runs\)/,$p' "$here/RESULTS.md")
my_version=""
[ -n "$my_port" ] && my_version=", $("$my_server" --version | sed 's/^.*Ver //')"
{
  echo "# Benchmark results"
  echo
  echo "Written by \`bash bench/run.sh\`; every run rewrites this file above *Notes*"
  echo "and *Earlier runs*, which are written by hand."
  echo
  echo "- date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "- machine: $(nproc) cores${cpu:+, $cpu}, $(uname -sr); load average $load_start at the"
  echo "  start of the measurements, $load_end at their end (other work on the machine adds"
  echo "  to every command's time; the ratios, of commands measured in the same rounds, are"
  echo "  what to compare)"
  echo "- ketrand: commit $commit, Release build"
  echo "- peers: $(sqlite3 --version | cut -d' ' -f1-2 | sed 's/^/sqlite3 /'), $("$pg_bindir/psql" --version 2>/dev/null || echo 'psql: not installed')$my_version"
  echo "- method: $runs rounds per case after $warmup warm-up rounds, one run of each command"
  echo "  per round, their order reversed every other round (bench_alternate); wall time"
  echo "  from start to exit with the output going to /dev/null; a ratio is the median of"
  echo "  the per-round ratios (ketrand's run over the other command's run of the same"
  echo "  round); memory is each run's peak resident set (ru_maxrss), the largest of all runs."
  echo "- databases: \`small\` holds ORDERS (3 columns); \`big\` 10,000 tables of 20"
  echo "  columns and ORDERS; \`wide\` an ORDERS of 1,000 columns."
  echo "- floors: SQLite \`floor_sqlite.c\` (a read-only open, \`pragma_table_xinfo\`); PostgreSQL"
  echo "  \`floor_pg.c\` and MariaDB \`floor_mariadb.c\` log in with ketrand's parameters and run"
  echo "  \`select 1\` for small and big, for wide the cheapest catalog question that carries"
  echo "  the 1,000 columns (PostgreSQL \`pg_attribute\` joined to \`pg_class\` with"
  echo "  \`format_type\`; MariaDB \`information_schema.COLUMNS\` for the table)."
  echo "- peers: the sqlite3 shell reading the pragma, \`psql -X -c '\\d orders'\`,"
  echo "  \`mariadb -e 'describe orders'\` (over TCP, no option file read)."
  echo "- a process that does nothing (/bin/true) takes $(echo "$floor" | cut -d' ' -f1) ms here."
  echo
  echo "Goals: SQLite ≤ 1.05 × the floor and ≤ 1.0 × the shell; PostgreSQL and MariaDB"
  echo "≤ 1.15 × the floor and ≤ 0.8 × the peer."
  echo
  echo "| engine | table | ketrand ÷ floor | ketrand ÷ peer | peak memory, ketrand vs peer |"
  echo "|---|---|---:|---:|---|"
  awk -F'|' '{
    split($3, k, " "); split($4, f2, " "); split($5, p, " ")
    fr = f2[6]; if ($1 != "SQLite" && $2 ~ /^wide/) { split($6, f4, " "); fr = f4[6] }
    ff = ($1 == "SQLite") ? 1.05 : 1.15; pf = ($1 == "SQLite") ? 1.0 : 0.8
    printf "| %s | %s | %.2f%s | %.2f%s | %.1f vs %.1f MiB |\n", $1, $2, fr, (fr <= ff ? "" : " (goal not met)"),
      p[6], (p[6] <= pf ? "" : " (goal not met)"), k[4] / 1024, p[4] / 1024 }' "$figures"
  echo
  echo "## SQLite"
  echo
  echo "| database | ketrand ms | floor ms | ÷ floor | sqlite3 ms | ÷ sqlite3 | ketrand peak KiB | floor peak KiB | sqlite3 peak KiB |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
  awk -F'|' '$1 == "SQLite" { split($3, a, " "); split($4, b, " "); split($5, c, " ")
    printf "| %s | %.2f | %.2f | %.2f | %.2f | %.2f | %d | %d | %d |\n", $2, a[1], b[1], b[6], c[1], c[6], a[4], b[4], c[4] }' "$figures"
  echo
  echo "## PostgreSQL"
  echo
  if [ -n "$pg_port" ]; then
    echo "\`select 1\` and \`catalog\` are the floor client with \`select 1\` and with the cheapest"
    echo "catalog question; \`ketrand's question\` the same client asking the catalog question"
    echo "of ketrand's lean lookup (\`bench_print_query\` prints it), one statement."
    echo
    echo "| database, connection | ketrand ms | select 1 ms | ÷ select 1 | catalog ms | ÷ catalog | psql \\d ms | ÷ psql \\d | ketrand's question ms | ÷ it | ketrand peak KiB | psql peak KiB |"
    echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
    awk -F'|' '$1 == "PostgreSQL" { split($3, a, " "); split($4, b, " "); split($5, c, " "); split($6, d, " "); split($7, e, " ")
      printf "| %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %d | %d |\n", $2, a[1], b[1], b[6], d[1], d[6], c[1], c[6], e[1], e[6], a[4], c[4] }' "$figures"
  else
    echo "Not measured: $pg_reason."
  fi
  echo
  echo "## MariaDB"
  echo
  if [ -n "$my_port" ]; then
    echo "\`select 1\` and \`catalog\` are the floor client with \`select 1\` and with"
    echo "\`information_schema.COLUMNS\` for the table; everything over TCP to 127.0.0.1."
    echo
    echo "| database | ketrand ms | select 1 ms | ÷ select 1 | catalog ms | ÷ catalog | describe ms | ÷ describe | ketrand peak KiB | client peak KiB |"
    echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
    awk -F'|' '$1 == "MariaDB" { split($3, a, " "); split($4, b, " "); split($5, c, " "); split($6, d, " ")
      printf "| %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %d | %d |\n", $2, a[1], b[1], b[6], d[1], d[6], c[1], c[6], a[4], c[4] }' "$figures"
  else
    echo "Not measured: $my_reason."
  fi
  if grep -q '^"lookup/' "$lookups"; then
    echo
    echo "One lookup inside a process that is already connected (bench_lookup, Google Benchmark):"
    echo "the tool's describe query run and its rows read, without the start of the process,"
    echo "the connection or SQLite's schema parse."
    echo
    echo "| lookup | wall µs | CPU µs | columns |"
    echo "|---|---:|---:|---:|"
    awk -F, '/^"lookup\// { gsub(/"/, "", $1); sub(/^lookup\//, "", $1)
      printf "| %s | %.0f | %.0f | %s |\n", $1, $3, $4, $NF }' "$lookups"
  fi
  echo
  echo "## What the figures are made of"
  echo
  echo "Medians, ms. For the servers, \`select 1\` is nearly all the new server process or"
  echo "thread and the login, which every client pays; \`the question\` is what the floor client"
  echo "pays above it for the catalog question; the rest is ketrand's own (its start and"
  echo "layers, its statements and round trips around the question)."
  echo
  echo "| engine | database | floor | the question | ketrand above the floor |"
  echo "|---|---|---:|---:|---:|"
  awk -F'|' '{ split($3, k, " "); split($4, f, " ")
    if ($1 == "SQLite") { printf "| %s | %s | %.2f | - | %.2f |\n", $1, $2, f[1], k[1] - f[1]; next }
    split($6, q, " "); fl = ($2 ~ /^wide/) ? q[1] : f[1]
    printf "| %s | %s | %.2f | %.2f | %.2f |\n", $1, $2, f[1], q[1] - f[1], k[1] - fl }' "$figures"
  if [ -n "$earlier" ]; then
    echo
    echo "$earlier"
  fi
} >"$here/RESULTS.md.new"
mv "$here/RESULTS.md.new" "$here/RESULTS.md"
say "figures written to bench/RESULTS.md"
cat "$here/RESULTS.md"
