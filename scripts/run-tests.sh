#!/usr/bin/env bash
# Runs every test: the native tests (CTest), the page's unit tests, the service
# worker in Chromium, the end-to-end tests of the real app under Xvfb, then the
# native layers' tests under sanitizers and the fuzz targets. Each suite prints
# its time.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
cd "$here"

failed=()
run() {
  local name=$1
  shift
  local started=$SECONDS
  echo "==> $name"
  "$@" || failed+=("$name")
  echo "[$name] $((SECONDS - started)) s"
}

run "native tests" ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600
if grep -q '"test"' web/package.json 2>/dev/null; then
  run "page unit tests" npm test --prefix web
fi
if [ -f tests/sw/package.json ]; then
  run "service worker in Chromium" npm test --prefix tests/sw
fi
run "package" tests/package/check.sh "$here/$build"
run "end-to-end tests" env VELLOSCAPE_BINARY="$here/$build/velloscape" tests/e2e/run.sh
run "sanitizers" scripts/sanitizers.sh
run "fuzzing" scripts/fuzz.sh

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all test suites passed"
