#!/usr/bin/env bash
# Runs the end-to-end tests inside one Xvfb display with a window manager, so
# that minimise, maximise and size hints behave as on a desktop.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${INSIDE_XVFB:-}" ]; then
  exec env INSIDE_XVFB=1 xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null || true' EXIT
sleep 0.5
cd "$here"
node --test --test-concurrency="${E2E_CONCURRENCY:-2}" --test-timeout=300000 "$@"
