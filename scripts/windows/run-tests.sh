#!/usr/bin/env bash
# Runs the Windows tests of a cross-build under Wine: headless, inside a
# virtual display for the windows some tests make, with a Wine prefix of its
# own under the build folder. The HTTP tests use the machine's own nginx, curl
# and ffmpeg, which the tests reach through Wine's bridge to Unix programs.
# Usage: run-tests.sh <build folder>
set -uo pipefail
build=$(cd "${1:-build-windows}" && pwd)

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
export WINEPREFIX="$build/wine-prefix" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installers: nothing here needs .NET or the HTML engine.
export WINEDLLOVERRIDES="mscoree,mshtml="

# A display of our own: Xvfb picks a free number and tells it (other programs
# on the machine may hold the usual ones).
display_file=$(mktemp)
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$display_file" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -f "$display_file"' EXIT
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
if [ ! -s "$display_file" ]; then
  echo "[windows] Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$(head -1 "$display_file")"

# Wine's desktop process takes the display of the first program that starts
# in the prefix: a server left from an earlier run is stopped, and the prefix
# is made inside our display.
"$wineserver" -k 2>/dev/null || true
started=$SECONDS
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$wine" wineboot --init >/dev/null 2>&1
  echo "[windows] Wine prefix: $((SECONDS - started)) s"
fi

# One test executable at a time: run side by side under one Wine server, they
# now and then stop for good (seen with the HTTP, process and shell tests).
t0=$SECONDS
ctest --test-dir "$build" --output-on-failure -j "${WINDOWS_TEST_JOBS:-1}" --timeout 900
status=$?
echo "[windows] tests under Wine: $((SECONDS - t0)) s"
"$wineserver" -k 2>/dev/null || true
exit $status
