#!/usr/bin/env bash
# Builds the sanitised tree when needed and runs each libFuzzer harness of
# fuzz/ for SECONDS (default 60), one after the other. Each works on a copy
# of its seeds under build/fuzz/corpus/<name> (the repository's seed folders
# are never written); a crashing input is kept in build/fuzz/crashes/<name>/
# (until the next run of that harness) and the run's log in build/fuzz/logs/<name>.log. Prints executions, time and
# crashes per harness; exits non-zero when any harness crashed.
#   bash scripts/fuzz.sh [SECONDS] [NAME...]     e.g. bash scripts/fuzz.sh 20 globset
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
[ -f build/sanitize/build.ninja ] || cmake --preset sanitize >/dev/null
cmake --build build/sanitize --target fuzzers

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in fuzz/*_fuzzer.cpp; do n=$(basename "$f" _fuzzer.cpp); names+=("$n"); done
fi

status=0
printf '%-10s %12s %8s %8s\n' harness executions seconds crashes
for name in "${names[@]}"; do
  bin=build/sanitize/fuzz/${name}_fuzzer
  corpus=build/fuzz/corpus/$name
  crashes=build/fuzz/crashes/$name
  log=build/fuzz/logs/$name.log
  mkdir -p "$corpus" "$crashes" "$(dirname "$log")"
  if [ -d "fuzz/corpus/$name" ]; then cp -n fuzz/corpus/"$name"/* "$corpus"/; fi
  if [ -f "fuzz/$name-seeds.sh" ]; then bash "fuzz/$name-seeds.sh" "$corpus"; fi
  stamp=$crashes/.started
  touch "$stamp"
  started=$(date +%s)
  rc=0
  # -close_fd_mask=2: the launcher's own log lines stay out of the output;
  # libFuzzer and the sanitisers keep reporting.
  "$bin" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -close_fd_mask=2 -print_final_stats=1 \
         -artifact_prefix="$crashes/" "$corpus" >"$log" 2>&1 || rc=$?
  elapsed=$(( $(date +%s) - started ))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  # Crashes, leaks, time-outs and out-of-memory; "slow-unit" files are not faults.
  found=$(find "$crashes" -type f -newer "$stamp" \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  printf '%-10s %12s %8s %8s\n' "$name" "${runs:-?}" "$elapsed" "$found"
  if [ "$rc" -ne 0 ] || [ "$found" -ne 0 ]; then
    status=1
    echo "fuzz: $name failed (exit $rc); log: $log; inputs: $crashes" >&2
    grep -m1 -A12 -E '^==[0-9]+==ERROR|runtime error|==fuzz== BROKEN|deadly signal' "$log" >&2 || tail -20 "$log" >&2
  fi
done
exit $status
