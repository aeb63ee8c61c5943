#!/usr/bin/env bash
# run.sh - measures ketrand against the tools a user would otherwise run
# (the sqlite3 shell, psql) on the same databases, and writes the figures
# to bench/RESULTS.md.
#
#   bash bench/run.sh
#
# What it does, from a fresh clone:
#   1. makes sure the build and server packages are there (as root it
#      installs what is missing, hyperfine included);
#   2. builds a Release ketrand, the runner bench_alternate and the floor
#      clients (floor_pg.c, floor_sqlite.c) in build/bench (its own build
#      directory);
#   3. makes three SQLite databases: one table (ORDERS), 10,000 tables of
#      20 columns plus ORDERS, and an ORDERS of 1,000 columns;
#   4. starts a throwaway PostgreSQL server (127.0.0.1 and a Unix socket
#      of its own, a free port, SCRAM password authentication, run as the
#      postgres user when started as root) with the same three databases,
#      owned by a fresh account with a fresh password;
#   5. runs each case's commands round by round, alternating
#      (bench_alternate), and takes medians and peak resident memory (the
#      children's ru_maxrss, as /usr/bin/time -f %M gives it): on SQLite
#      ketrand, the floor client and the sqlite3 shell; on PostgreSQL, over
#      TCP and over the Unix socket, ketrand, the floor client (log in as
#      ketrand does, "select 1"), psql's \d, and the floor client asking
#      the catalog question ketrand asks; hyperfine, when present,
#      measures ketrand and the floor once more as a cross-check;
#   6. rewrites bench/RESULTS.md and stops the server.
#
# RUNS (default 100) and WARMUP (default 10) set the rounds per case;
# HYPERFINE=0 skips the cross-check.  Everything made lives in one folder
# under $TMPDIR, removed at the end.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
build="$src/build/bench"
runs=${RUNS:-100}
warmup=${WARMUP:-10}
use_hyperfine=${HYPERFINE:-1}

say() { echo "bench: $*" >&2; }

# --- 1. Packages ---------------------------------------------------------------
sh "$src/tools/setup-debian.sh"
if ! command -v hyperfine >/dev/null 2>&1 && [ "$use_hyperfine" != 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    say "installing hyperfine"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends hyperfine >/dev/null ||
      say "hyperfine could not be installed; the cross-check is left out"
  else
    say "hyperfine is missing (sudo apt-get install hyperfine); the cross-check is left out"
  fi
fi
command -v hyperfine >/dev/null 2>&1 || use_hyperfine=0

# --- 2. Build ------------------------------------------------------------------
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DKETRAND_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target ketrand bench_alternate bench_floor_pg \
  bench_floor_sqlite bench_print_query >/dev/null
# The micro-benchmarks exist when Google Benchmark is installed.
cmake --build "$build" -j"$(nproc)" --target bench_lookup >/dev/null 2>&1 || true
ketrand="$build/bin/ketrand"
alternate="$build/bin/bench_alternate"
floor_pg="$build/bin/bench_floor_pg"
floor_sqlite="$build/bin/bench_floor_sqlite"
lookup="$build/bin/bench_lookup"

work=$(mktemp -d "${TMPDIR:-/tmp}/ketrand-bench.XXXXXX")
chmod 755 "$work"
pg_bindir=""
pg_data=""
sock=""

as_owner() {  # runs a command as the PostgreSQL cluster's owner
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
cleanup() {
  if [ -n "$pg_data" ] && [ -f "$pg_data/postmaster.pid" ]; then
    as_owner "$pg_bindir/pg_ctl" stop -D "$pg_data" -m fast -w -t 30 >/dev/null 2>&1 ||
      as_owner "$pg_bindir/pg_ctl" stop -D "$pg_data" -m immediate -w -t 30 >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
  if [ -n "$sock" ]; then rm -rf "$sock"; fi
}
trap cleanup EXIT

# --- 3. Databases ----------------------------------------------------------------
# schema_sql DIALECT small|big|wide: the whole schema of one database.
# DIALECT is "sqlite" (the vendor's type names) or "pg".  ORDERS is the
# table of the bundled sample database; the generated tables cycle
# through its four types, every fifth column NOT NULL; the 10,000 tables
# come in transactions of 500.
schema_sql() {
  awk -v d="$1" -v kind="$2" '
    function type(i) { return (d == "pg") ? pt[(i - 1) % 4 + 1] : ot[(i - 1) % 4 + 1] }
    function table(name, n,    i) {
      printf "CREATE TABLE %s (", name
      for (i = 1; i <= n; i++)
        printf "%sc%04d %s%s", (i > 1 ? ", " : ""), i, type(i), (i % 5 == 1 ? " NOT NULL" : "")
      print ");"
    }
    BEGIN {
      split("NUMBER(10) VARCHAR2(40) NUMBER(12,2) DATE", ot, " ")
      split("numeric(10) varchar(40) numeric(12,2) date", pt, " ")
      if (kind == "wide") { table("orders", 1000); exit }
      if (kind == "big") {
        for (t = 1; t <= 10000; t++) {
          if (t % 500 == 1) print "BEGIN;"
          table(sprintf("t%05d", t), 20)
          if (t % 500 == 0) print "COMMIT;"
        }
      }
      if (d == "pg")
        print "CREATE TABLE orders (order_id numeric(10) NOT NULL, customer_name varchar(40), " \
              "amount numeric(12,2), quantity numeric, created date NOT NULL, " \
              "delivery_instructions varchar(200));"
      else
        print "CREATE TABLE orders (order_id NUMBER(10) NOT NULL, customer_name VARCHAR2(40), " \
              "amount NUMBER(12,2), quantity NUMBER, created DATE NOT NULL, " \
              "delivery_instructions VARCHAR2(200));"
    }'
}
kinds="small big wide"
say "making the SQLite databases"
for k in $kinds; do
  schema_sql sqlite "$k" >"$work/$k.sqlite.sql"
  schema_sql pg "$k" >"$work/$k.pg.sql"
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
secret() { head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n'; }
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
  free_port() {
    while :; do
      p=$(($(od -An -tu2 -N2 /dev/urandom | tr -d ' ') % 30000 + 20000))
      if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return; fi
    done
  }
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

# --- 5. Measurements ---------------------------------------------------------------
# One line per case in $work/figures:
#   engine|case|command 1 figures|command 2 figures|...
# where each command's figures are "median p10 p90 peak median-rss" as
# bench_alternate prints them, in the order the case lists its commands.
figures="$work/figures"
: >"$figures"
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
hyper="$work/hyperfine"
: >"$hyper"

# measure ENGINE CASE -- CMD1... :: CMD2... [:: ...]
measure() {
  local engine=$1 name=$2
  shift 3
  say "measuring $engine $name ($runs rounds)"
  local out line="$engine|$name" i
  out=$("$alternate" "$runs" "$warmup" "$@")
  for i in 1 2 3 4 5 6 7 8; do
    local f
    f=$(echo "$out" | sed -n "s/^$i //p")
    [ -n "$f" ] && line="$line|$f"
  done
  echo "$line" >>"$figures"
  if [ "$use_hyperfine" != 0 ]; then
    local cmd_a="" cmd_b="" seen=0 w
    for w in "$@"; do
      if [ "$w" = "::" ]; then seen=$((seen + 1)); continue; fi
      w=$(printf '%q' "$w")
      if [ $seen = 0 ]; then cmd_a="$cmd_a $w"; elif [ $seen = 1 ]; then cmd_b="$cmd_b $w"; fi
    done
    hyperfine -N --style none --warmup "$warmup" --runs "$((runs / 4 > 10 ? runs / 4 : 10))" \
      --export-csv "$work/h.csv" "${cmd_a# }" "${cmd_b# }" >/dev/null 2>&1 &&
      awk -F, -v n="$engine $name" 'NR == 2 { a = $4 } NR == 3 { b = $4 }
        END { if (a && b) printf "%s|%.3f|%.3f\n", n, a * 1000, b * 1000 }' "$work/h.csv" >>"$hyper"
  fi
}

for k in $kinds; do
  measure SQLite "$k" -- \
    "$ketrand" -l "u/p@$work/$k.db" orders :: \
    "$floor_sqlite" "$work/$k.db" ORDERS :: \
    sqlite3 -readonly "$work/$k.db" "select * from pragma_table_info('orders')"
done
if [ -n "$pg_port" ]; then
  # The catalog question ketrand asks, for the floor client to ask too.
  "$build/bin/bench_print_query" ORDERS >"$work/query"
  query=$(sed '/^--$/,$d' "$work/query")
  params=()
  while IFS= read -r p; do params+=("$p"); done < <(sed '1,/^--$/d' "$work/query")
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
        "$floor_pg" "$uri/$k$tail" bench "$query" "${params[@]}"
    done
  done
  unset PGPASSWORD FLOOR_PG_PASSWORD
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

# --- 6. RESULTS.md ------------------------------------------------------------------
commit=$(git -C "$src" rev-parse --short HEAD 2>/dev/null || echo unknown)
if [ -n "$(git -C "$src" status --porcelain --untracked-files=no 2>/dev/null)" ]; then
  commit="$commit (with local changes)"
fi
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
{
  echo "# Benchmark results"
  echo
  echo "Written by \`bash bench/run.sh\`; every run rewrites this file."
  echo
  echo "- date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "- machine: $(nproc) cores${cpu:+, $cpu}, $(uname -sr); load average $load_start at the"
  echo "  start of the measurements, $load_end at their end (other work on the machine adds"
  echo "  to every command's time; the ratios, of commands measured in the same rounds, are"
  echo "  what to compare)"
  echo "- ketrand: commit $commit, Release build"
  echo "- peers: $(sqlite3 --version | cut -d' ' -f1-2 | sed 's/^/sqlite3 /'), $("$pg_bindir/psql" --version 2>/dev/null || echo 'psql: not installed')"
  echo "- method: $runs rounds per case after $warmup warm-up rounds, one run of each command"
  echo "  per round, their order reversed every other round (bench_alternate); wall time"
  echo "  from start to exit with the output going to /dev/null; memory is each run's peak"
  echo "  resident set (ru_maxrss), the largest of all runs; ratio = ketrand / peer."
  echo "- databases: \`small\` holds ORDERS (6 columns); \`big\` 10,000 tables of 20"
  echo "  columns and ORDERS; \`wide\` an ORDERS of 1,000 columns (20 array fetches of 50)."
  echo "- a process that does nothing (/bin/true) takes $(echo "$floor" | cut -d' ' -f1) ms here."
  echo
  echo
  echo "## SQLite"
  echo
  echo "The floor is \`floor_sqlite.c\`: open the file read-only, read \`pragma_table_xinfo\`"
  echo "for the table, print its rows. Targets: ≤ 1.05 × the floor, ≤ 1.0 × the sqlite3 shell."
  echo
  echo "| database | ketrand ms | floor ms | ratio to floor | sqlite3 ms | ratio to sqlite3 | ketrand peak KiB | floor peak KiB | sqlite3 peak KiB |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
  while IFS='|' read -r engine name a b c _; do
    [ "$engine" = SQLite ] || continue
    read -r am _ _ ap _ <<<"$a"
    read -r bm _ _ bp _ <<<"$b"
    read -r cm _ _ cp _ <<<"$c"
    awk -v n="$name" -v a="$am" -v b="$bm" -v c="$cm" -v ap="$ap" -v bp="$bp" -v cp="$cp" 'BEGIN {
      printf "| %s | %.2f | %.2f | %.2f %s | %.2f | %.2f %s | %d | %d | %d |\n", n, a, b, a / b,
        (a / b <= 1.05 ? "met" : "not met"), c, a / c, (a / c <= 1.0 ? "met" : "not met"), ap, bp, cp }'
  done <"$figures"
  echo
  echo "## PostgreSQL"
  echo
  if [ -n "$pg_port" ]; then
    echo "The floor is \`floor_pg.c\`: libpq's login with the keywords ketrand's engine passes"
    echo "(SCRAM), \`select 1\`, disconnect. \`floor + query\` is the same client asking the"
    echo "catalog question ketrand asks (\`bench_print_query\` prints it), one statement in the"
    echo "extended protocol. Targets: ketrand ≤ 1.15 × the floor, ≤ 0.8 × \`psql -X -c '\\d orders'\`."
    echo
    echo "| database, connection | ketrand ms | floor ms | ratio to floor | psql \\d ms | ratio to psql \\d | floor + query ms | its ratio to floor | ketrand peak KiB | psql peak KiB |"
    echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
    while IFS='|' read -r engine name a b c d _; do
      [ "$engine" = PostgreSQL ] || continue
      read -r am _ _ ap _ <<<"$a"
      read -r bm _ _ _ _ <<<"$b"
      read -r cm _ _ cp _ <<<"$c"
      read -r dm _ _ _ _ <<<"$d"
      awk -v n="$name" -v a="$am" -v b="$bm" -v c="$cm" -v d="$dm" -v ap="$ap" -v cp="$cp" 'BEGIN {
        printf "| %s | %.2f | %.2f | %.2f %s | %.2f | %.2f %s | %.2f | %.2f | %d | %d |\n", n, a, b,
          a / b, (a / b <= 1.15 ? "met" : "not met"), c, a / c, (a / c <= 0.8 ? "met" : "not met"),
          d, d / b, ap, cp }'
    done <"$figures"
  else
    echo "Not measured: $pg_reason."
  fi
  if [ -s "$hyper" ]; then
    echo
    echo "Cross-check with hyperfine, ketrand against the floor (each command's runs in one"
    echo "block, not alternating):"
    echo
    echo "| case | ketrand median ms | floor median ms | ratio |"
    echo "|---|---:|---:|---:|"
    while IFS='|' read -r name a b; do
      echo "| $name | $a | $b | $(awk -v x="$a" -v y="$b" 'BEGIN { printf "%.2f", x / y }') |"
    done <"$hyper"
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
  echo "## What bounds the figures"
  echo
  echo "Each figure split by what the same rounds measured (medians, ms)."
  echo
  echo "- SQLite: both tools and the floor read the whole schema of the file when they open it"
  echo "  (SQLite parses every CREATE statement before the first query); on the 10,000-table"
  echo "  database that parse is most of every figure, and ketrand's own lookup then reads the"
  echo "  named table's columns only. What ketrand takes above the floor is its own start and"
  echo "  its layers (a larger executable, the OCI handles, the dictionary's virtual table and"
  echo "  the type table) plus reading the same pragma:"
  echo
  echo "| database | floor | ketrand above it |"
  echo "|---|---:|---:|"
  awk -F'|' '$1 == "SQLite" {
    split($3, k, " "); split($4, f, " ")
    printf "| %s | %.2f | %.2f |\n", $2, f[1], k[1] - f[1] }' "$figures"
  if [ -n "$pg_port" ]; then
    echo
    echo "- PostgreSQL: the floor is nearly all the new server process and the SCRAM exchange,"
    echo "  which every client pays. \`floor + query\` is the floor client asking ketrand's"
    echo "  catalog question: what that question costs in a fresh server process (parse and"
    echo "  plan with the catalog caches cold, the catalog rows read), which no client can avoid"
    echo "  short of asking less, so (floor + query) / floor bounds ketrand's ratio from below."
    echo "  The rest is ketrand's own: its start and layers, and the transaction around the"
    echo "  question (BEGIN READ ONLY, the search path, COMMIT, in the same round trip)."
    echo
    echo "| database, connection | floor | the question | ketrand's own | bound on the ratio | ratio | psql \\d | bound on the ratio to psql \\d |"
    echo "|---|---:|---:|---:|---:|---:|---:|---:|"
    awk -F'|' '$1 == "PostgreSQL" {
      split($3, k, " "); split($4, f, " "); split($5, p, " "); split($6, q, " ")
      printf "| %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n", $2, f[1], q[1] - f[1],
        k[1] - q[1], q[1] / f[1], k[1] / f[1], p[1], q[1] / p[1] }' "$figures"
  fi
} >"$here/RESULTS.md.new"
mv "$here/RESULTS.md.new" "$here/RESULTS.md"
say "figures written to bench/RESULTS.md"
cat "$here/RESULTS.md"
