#!/usr/bin/env bash
# Cross-builds the Windows form with MinGW-w64: the dependencies (cached under
# the build folder), every library layer, the resource object and the tests.
# Usage: build.sh <build folder> [jobs]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build-windows}
jobs=${2:-2}
cd "$here"
mkdir -p "$build"
build=$(cd "$build" && pwd)

started=$SECONDS
timed() {
  local name=$1 t0=$SECONDS
  shift
  "$@"
  echo "[windows] $name: $((SECONDS - t0)) s"
}

timed "packages" bash scripts/install-deps.sh windows
timed "dependencies" bash scripts/windows/build-deps.sh "$build/deps" "$jobs"
# -O2: GCC 12's -O3 reports false overlaps in std::string (-Wrestrict).
timed "configure" cmake -S native -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_TOOLCHAIN_FILE="$here/native/cmake/toolchain-mingw-w64.cmake" \
  -DVELLOSCAPE_WINDOWS_DEPS="$build/deps/prefix" -DVELLOSCAPE_BENCH=OFF >/dev/null
timed "compile" cmake --build "$build" -j "$jobs"
echo "[windows] build: $((SECONDS - started)) s"
