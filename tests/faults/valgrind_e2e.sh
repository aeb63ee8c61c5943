#!/bin/sh
# valgrind_e2e.sh - runs the end-to-end test program, or one shard of its
# tests, under valgrind, following it into every ketrand it starts.  A
# memory error or a definitely or indirectly lost block in the test
# program ends it with status 1; in a ketrand it puts valgrind's report on
# that run's standard error (or changes its status), which the end-to-end
# test then rejects.  The ketrand runs that unshare starts (with the
# client libraries hidden) run natively, as unshare's own mount call is
# none of ours.  Prints each test's end as it comes (with the seconds
# since the start) and the figure for the test log.
#
#   valgrind_e2e.sh VALGRIND E2E_TEST_PROGRAM [SHARD SHARDS]
#
# SHARD (1 to SHARDS) picks every SHARDS-th test, as GoogleTest shards
# them, so that the shards can run side by side as tests of their own.
set -u
valgrind=$1 program=$2 shard=${3:-1} shards=${4:-1}
log=$(mktemp "${TMPDIR:-/tmp}/ketrand-valgrind.XXXXXX")
GTEST_SHARD_INDEX=$((shard - 1)) GTEST_TOTAL_SHARDS=$shards
export GTEST_SHARD_INDEX GTEST_TOTAL_SHARDS
start=$(date +%s)
"$valgrind" -q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
  --trace-children=yes --trace-children-skip='*/sh,*/bash,*/rm,*/chmod,*/dash,*/unshare' \
  "$program" >"$log" 2>&1 &
run=$!
# Progress: each test's end as the log gets it.
shown=0
while kill -0 "$run" 2>/dev/null; do
  sleep 2
  ended=$(grep -cE '^\[ +(OK|FAILED) +\] ' "$log")
  if [ "$ended" -gt "$shown" ]; then
    grep -E '^\[ +(OK|FAILED) +\] ' "$log" | sed -n "$((shown + 1)),${ended}p" |
      sed "s/^/valgrind e2e $shard\/$shards at $(( $(date +%s) - start )) s: /"
    shown=$ended
  fi
done
wait "$run"
status=$?
passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$log")
failed=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) test.*/\1/p' "$log")
errors=$(grep -c '^==[0-9]*== ' "$log")
echo "figure: valgrind e2e passed=${passed:-0} failed=${failed:-0} valgrind-lines=$errors exit=$status shard=$shard/$shards"
[ "$status" -eq 0 ] || tail -n 80 "$log"
rm -f "$log"
exit "$status"
