#!/usr/bin/env bash
# tests/fuzz/run_one.sh BUILD SECONDS TARGET: one libFuzzer target for a
# bounded time, on its build corpus and its seeds in tests/corpus/<name>.
# The make target test-fuzz runs one of these per core. Its log is kept in
# BUILD/<name>.log; a failure prints the log's end and exits 1.
set -u
build=$1 seconds=$2 target=$3
name=${target##*/fuzz_}
mkdir -p "$build/corpus/$name"
log="$build/$name.log"
# libFuzzer stops itself after the total time; the outer bound catches a run
# that does not (a hang inside one input is caught by -timeout).
if timeout --kill-after=10 $((seconds + 60)) "$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
     -max_len=65536 "$build/corpus/$name" "tests/corpus/$name" >"$log" 2>&1; then
  echo "fuzzed $name for $seconds s"
  exit 0
fi
echo "fuzzing $name failed; the end of $log:"
tail -40 "$log"
exit 1
