#!/usr/bin/env bash
# The native layers' tests under AddressSanitizer with UndefinedBehaviorSanitizer
# (build-asan), then the HTTP, proxy and gate tests under ThreadSanitizer (build-tsan).
# A sanitizer's report fails its test, and so the run.
set -uo pipefail
source "$(dirname "$0")/sanitizer-build.sh"
cd "$here"

build_asan() { configure_asan && cmake --build build-asan -j "$jobs" --target ${asan_tests//;/ }; }
build_tsan() { configure_tsan && cmake --build build-tsan -j "$jobs" --target ${tsan_tests//;/ }; }
run_tests() { ctest --test-dir "$1" --output-on-failure -j "$jobs" --timeout 600; }

failed=0
if stage "ASan+UBSan build" build_asan; then
  stage "ASan+UBSan tests" run_tests build-asan || failed=1
else
  failed=1
fi
if stage "TSan build" build_tsan; then
  stage "TSan tests" run_tests build-tsan || failed=1
else
  failed=1
fi
exit $failed
