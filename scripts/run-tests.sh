#!/usr/bin/env bash
# Runs the native tests (CTest) and then the end-to-end tests under Xvfb.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
cd "$here"

status=0
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600 || status=1

if [ -d web/node_modules ] && grep -q '"test"' web/package.json 2>/dev/null; then
  (cd web && npm test) || status=1
fi

if [ -d tests/e2e ] && ls tests/e2e/*.test.mjs >/dev/null 2>&1; then
  VELLOSCAPE_BINARY="$here/$build/velloscape" \
    xvfb-run -a -s "-screen 0 1920x1080x24" \
    node --test --test-concurrency=2 tests/e2e/ || status=1
fi
exit $status
