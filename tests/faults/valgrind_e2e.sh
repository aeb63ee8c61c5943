#!/bin/sh
# valgrind_e2e.sh - runs the end-to-end test program under valgrind,
# following it into every ketrand it starts.  A memory error or a
# definitely or indirectly lost block in the test program ends it with
# status 1; in a ketrand it puts valgrind's report on that run's standard
# error (or changes its status), which the end-to-end test then rejects.
# Prints the figure for the test log.
#
#   valgrind_e2e.sh VALGRIND E2E_TEST_PROGRAM
set -u
valgrind=$1 program=$2
log=${TMPDIR:-/tmp}/ketrand-valgrind-$$.log
"$valgrind" -q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
  --trace-children=yes --trace-children-skip='*/sh,*/bash,*/rm,*/chmod,*/dash' \
  "$program" >"$log" 2>&1
status=$?
passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$log")
failed=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) test.*/\1/p' "$log")
errors=$(grep -c '^==[0-9]*== ' "$log")
echo "figure: valgrind e2e passed=${passed:-0} failed=${failed:-0} valgrind-lines=$errors exit=$status"
[ "$status" -eq 0 ] || tail -n 80 "$log"
rm -f "$log"
exit "$status"
