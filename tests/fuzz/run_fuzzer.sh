#!/bin/sh
# run_fuzzer.sh - runs one libFuzzer harness for a bounded number of
# executions and prints its figure for the test log.
#
#   run_fuzzer.sh NAME FUZZER WORKDIR SEEDS RUNS MAXLEN [EXTRA...]
#
# New inputs go to WORKDIR/corpus (the checked-in SEEDS folder is only
# read); a crashing input is kept in WORKDIR/crashes.  RUNS -1 with
# -max_total_time=SECONDS in EXTRA runs for a time instead.
set -u
name=$1 fuzzer=$2 work=$3 seeds=$4 runs=$5 maxlen=$6
shift 6
mkdir -p "$work/corpus" "$work/crashes"
"$fuzzer" -runs="$runs" -max_len="$maxlen" -timeout=20 -print_final_stats=1 \
  -artifact_prefix="$work/crashes/" "$@" "$work/corpus" "$seeds" >"$work/log" 2>&1
status=$?
done_runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$work/log" | tail -n 1)
crashes=$(find "$work/crashes" -type f | wc -l)
echo "figure: fuzzing $name runs=${done_runs:-0} crashes=$crashes exit=$status"
if [ "$status" -ne 0 ]; then
  tail -n 60 "$work/log"
fi
exit "$status"
