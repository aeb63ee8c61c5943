#!/bin/sh
# long-runs.sh - the long forms of the reliability runs, beyond what CI
# bounds:
#   - every byte of the malformed-file fixture flipped, with three masks,
#     under AddressSanitizer + UndefinedBehaviorSanitizer;
#   - the PostgreSQL and the MariaDB server cut off after every single byte
#     they send;
#   - both fuzzers for FUZZ_SECONDS each (default 3600), side by side.
# Run from anywhere: sh tests/long-runs.sh.  It builds the asan and fuzz
# presets first (and installs nothing; see tools/setup-debian.sh).  Every
# step prints its figures; the script ends non-zero when any step failed.
set -u
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-3600}
status=0

step() {
  echo "==== $*"
}

# Runs ctest with the given arguments on the asan build, keeping its log
# in build/asan/long-run.log; prints the figures and the verdict, and
# fails when ctest did.
asan_ctest() {
  ok=0
  ctest --test-dir build/asan --output-on-failure -V "$@" >build/asan/long-run.log 2>&1 || ok=1
  grep -E '^[0-9]+: figure:' build/asan/long-run.log | sed 's/^[0-9]*: //'
  if [ "$ok" -eq 0 ]; then echo "ctest: passed"; else echo "ctest: FAILED (build/asan/long-run.log)"; fi
  return "$ok"
}

step "build: asan and fuzz presets"
cmake --preset asan >/dev/null && cmake --build --preset asan || exit 1
cmake --preset fuzz >/dev/null && cmake --build --preset fuzz || exit 1

step "malformed files: every byte, masks 255, 1 and 128"
(
  export KETRAND_FLIP_STRIDE=1 KETRAND_FLIP_MASKS=255,1,128
  asan_ctest -R '^faults\.MalformedDb\.'
) || status=1

step "postgres: the server cut off after every byte"
(
  export KETRAND_CUT_RUNS=1000000000
  asan_ctest -R '^(postgres_server_(start|stop)|faults\.PostgresFaults\.ServerGone.*)$'
) || status=1

step "mariadb: the server cut off after every byte"
(
  export KETRAND_CUT_RUNS=1000000000
  asan_ctest -R '^(mariadb_server_(start|stop)|faults\.MariadbFaults\.ServerGone.*)$'
) || status=1

step "fuzzing: $seconds seconds per harness"
work=build/fuzz/long-run
sh tests/fuzz/run_fuzzer.sh args build/fuzz/bin/fuzz_args "$work/args" tests/fuzz/corpus/args \
  -1 600 -max_total_time="$seconds" &
args_pid=$!
sh tests/fuzz/run_fuzzer.sh table build/fuzz/bin/fuzz_table "$work/table" tests/fuzz/corpus/table \
  -1 300 -max_total_time="$seconds" &
table_pid=$!
wait "$args_pid" || status=1
wait "$table_pid" || status=1
echo "found inputs are kept in $work/*/corpus; crashing ones in $work/*/crashes"

exit "$status"
