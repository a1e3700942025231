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
export WINE="$wine" WINESERVER_BIN="$wineserver"

# Wine's desktop process takes the display of the first program that starts
# in the prefix, so the prefix is made, and every test runs, inside one
# virtual display; a server left from an earlier run is stopped first.
"$wineserver" -k 2>/dev/null || true
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  started=$SECONDS
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$WINE" wineboot --init >/dev/null 2>&1
    echo "[windows] Wine prefix: $((SECONDS - started)) s"
  fi
  t0=$SECONDS
  ctest --test-dir "$0" --output-on-failure -j "$(nproc)" --timeout 900
  status=$?
  echo "[windows] tests under Wine: $((SECONDS - t0)) s"
  "$WINESERVER_BIN" -k 2>/dev/null
  exit $status
' "$build"
