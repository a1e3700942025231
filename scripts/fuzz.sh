#!/usr/bin/env bash
# Runs each libFuzzer target from its seeds in native/fuzz/corpus/<target>/ for
# FUZZ_SECONDS (60) each, two at a time. A crash, a sanitizer report or a broken
# check fails the run; the input that did it is left in build-asan/fuzz-crashes/.
# New inputs the fuzzers find go to build-asan/fuzz-corpus/, never into the seeds.
set -uo pipefail
source "$(dirname "$0")/sanitizer-build.sh"
cd "$here"
seconds=${FUZZ_SECONDS:-60}
at_once=${FUZZ_JOBS:-2}

build_fuzzers() { configure_asan && cmake --build build-asan -j "$jobs" --target "${fuzz_targets[@]}"; }

fuzz_one() {
  local target=$1
  local found=build-asan/fuzz-corpus/$target crashes=build-asan/fuzz-crashes/$target
  mkdir -p "$found" "$crashes"
  local started=$SECONDS status=0
  build-asan/fuzz/$target -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$crashes/" "$found" "native/fuzz/corpus/$target" >"build-asan/fuzz-$target.log" 2>&1 || status=$?
  if [ $status -ne 0 ]; then
    tail -n 60 "build-asan/fuzz-$target.log"
    echo "[$target] failed ($status) after $((SECONDS - started)) s; input in $crashes/"
  else
    echo "[$target] $(grep -m1 -o 'stat::number_of_executed_units: [0-9]*' "build-asan/fuzz-$target.log" | cut -d' ' -f2) runs in $((SECONDS - started)) s"
  fi
  return $status
}

run_fuzzers() {
  local running=0 failed=0 target
  for target in "${fuzz_targets[@]}"; do
    if [ $running -ge "$at_once" ]; then
      wait -n || failed=1
      running=$((running - 1))
    fi
    fuzz_one "$target" &
    running=$((running + 1))
  done
  while [ $running -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
  done
  return $failed
}

stage "fuzz build" build_fuzzers || exit 1
stage "fuzz runs" run_fuzzers
