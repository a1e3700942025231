#!/usr/bin/env bash
# Cross-builds the libraries that the Windows form of the program links, from
# Debian's own source packages, with Debian's MinGW-w64 compiler:
# nghttp2, curl (Schannel TLS: the Windows certificate store), Brotli's decoder,
# libidn2 and GoogleTest. fmt, nlohmann/json and Boost (Asio, Beast) are
# header-only and come from the build machine's Debian packages.
#
# Usage: build-deps.sh <deps folder> [jobs]
# Everything lands under <deps folder>: a private apt state for the source
# index, the downloaded sources, the build trees and the install prefix
# <deps folder>/prefix. Each library is rebuilt only when its Debian version or
# this script changes (a stamp per library).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
deps=$(mkdir -p "$1" && cd "$1" && pwd)
jobs=${2:-2}
prefix=$deps/prefix
toolchain=$here/native/cmake/toolchain-mingw-w64.cmake
host=x86_64-w64-mingw32
export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-gcc-ar-posix RANLIB=$host-gcc-ranlib-posix
toolchain_hash=$(sha256sum "$toolchain" | cut -c1-16)
mkdir -p "$prefix/include" "$prefix/lib/pkgconfig" "$deps/src" "$deps/build"

stage_start=$SECONDS
stage() {
  echo "[windows-deps] $1 ($((SECONDS - stage_start)) s so far)"
}

# A private apt state that knows Debian's source packages, so that the
# machine's own apt configuration stays as it is.
apt_dir=$deps/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
cat > "$apt_dir/sources.list" <<EOF
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm-updates main
deb-src http://deb.debian.org/debian-security bookworm-security main
EOF
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o APT::Get::List-Cleanup=0 -o APT::Sandbox::User=root -q)
# The index is refreshed once a day: security updates replace versions.
if [ -z "$(find "$apt_dir/lists" -maxdepth 1 -name '*Sources*' -mtime -1 2>/dev/null | head -1)" ]; then
  stage "reading Debian's source index"
  apt-get "${apt_opts[@]}" update >/dev/null
fi

newest_version() {
  apt-cache "${apt_opts[@]}" showsrc "$1" | sed -n 's/^Version: //p' | sort -V -r | head -1
}

# Downloads and unpacks (with Debian's patches) the newest version of a source
# package that the mirror serves; prints the unpacked folder.
fetch_source() {
  local package=$1 version dir
  for version in $(apt-cache "${apt_opts[@]}" showsrc "$package" | sed -n 's/^Version: //p' | sort -V -r -u); do
    dir=$deps/src/$package-$version
    if [ -d "$dir" ]; then echo "$dir"; return; fi
    if (cd "$deps/src" && apt-get "${apt_opts[@]}" source --only-source --download-only "$package=$version" >/dev/null 2>&1); then
      local dsc
      dsc=$(ls "$deps/src/${package}_${version#*:}.dsc")
      dpkg-source --no-check -x "$dsc" "$dir.tmp" >/dev/null
      mv "$dir.tmp" "$dir"
      echo "$dir"
      return
    fi
    echo "[windows-deps] $package $version is not on the mirror; trying an older version" >&2
  done
  echo "[windows-deps] no version of $package could be downloaded" >&2
  return 1
}

# plan_library <package> <function>: a library is built unless its stamp says
# this version was built by this recipe and toolchain; its source is fetched
# here, one library after another (apt's private state is not for parallel use).
declare -A keys sources
plan_library() {
  local package=$1 build=$2 key
  key="$(newest_version "$package") $toolchain_hash $(declare -f "$build" cmake_cross | sha256sum | cut -c1-16)"
  if [ -f "$prefix/.built-$package" ] && [ "$(cat "$prefix/.built-$package")" = "$key" ]; then
    stage "$package: cached"
    return
  fi
  keys[$package]=$key
  sources[$package]=$(fetch_source "$package")
}

# build_library <package> <function>: runs the function in the planned
# library's unpacked source; nothing for a cached one.
build_library() {
  local package=$1 build=$2
  [ -n "${keys[$package]:-}" ] || return 0
  local started=$SECONDS source=${sources[$package]}
  stage "$package: building $(basename "$source")"
  rm -rf "$deps/build/$package"
  mkdir -p "$deps/build/$package"
  (cd "$source" && "$build" "$source" "$deps/build/$package")
  echo "${keys[$package]}" > "$prefix/.built-$package"
  stage "$package: built in $((SECONDS - started)) s"
}

cmake_cross() {
  local source=$1 build=$2
  shift 2
  cmake -S "$source" -B "$build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELLOSCAPE_WINDOWS_DEPS="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
  cmake --build "$build" -j "$jobs" >/dev/null
  cmake --install "$build" >/dev/null
}

# MinGW's clock_gettime would select a code path of nghttp2_time.c that calls a
# function it leaves out when GetTickCount64 exists; the tick count serves.
build_nghttp2() {
  cmake_cross "$1" "$2" -DENABLE_LIB_ONLY=ON -DENABLE_STATIC_LIB=ON -DENABLE_SHARED_LIB=OFF \
    -DENABLE_DOC=OFF -DENABLE_FAILMALLOC=OFF -DHAVE_CLOCK_GETTIME=OFF
}

# Only the decoder: the assets are compressed on the build machine.
build_brotli() {
  local source=$1 build=$2
  (cd "$build" && $CC -O2 -I"$source/c/include" -c "$source"/c/common/*.c "$source"/c/dec/*.c)
  rm -f "$prefix/lib/libbrotlidec.a"
  $AR rcs "$prefix/lib/libbrotlidec.a" "$build"/*.o
  mkdir -p "$prefix/include/brotli"
  cp "$source"/c/include/brotli/*.h "$prefix/include/brotli/"
}

# Without its developers' warnings, which it turns on by default: a hundred
# configure checks fewer, and no static analysis of its sources on every build.
build_libidn2() {
  local source=$1 build=$2
  (cd "$build" && "$source/configure" --host=$host --prefix="$prefix" \
     --enable-static --disable-shared --disable-doc --disable-nls --disable-gtk-doc \
     --disable-valgrind-tests --disable-code-coverage --without-libiconv-prefix --disable-gcc-warnings >/dev/null)
  # The library alone: neither the command-line tool nor the manuals.
  local dir
  for dir in gl unistring lib; do make -C "$build/$dir" -j "$jobs" -s >/dev/null; done
  make -C "$build/lib" -s install >/dev/null
}

# curl's own makefile for MinGW builds the library from its Windows
# configuration header, without a configure run's hundreds of test programs.
# Every protocol stays in, as in Debian's own libcurl: the client allows only
# HTTP(S), and a redirect to another scheme must fail the same way on both.
build_curl() {
  local source=$1 build=$2
  make -C "$source/lib" -f Makefile.mk -j "$jobs" -s libcurl.a \
    CFG=-schannel-sspi-nghttp2-ipv6-unicode CROSSPREFIX= AR="$AR" RC=$host-windres \
    TRIPLET=$host OBJ_DIR="$build" NGHTTP2_PATH="$prefix" \
    CC="$CC -O2 -DNGHTTP2_STATICLIB" >/dev/null
  cp "$source/lib/libcurl.a" "$prefix/lib/libcurl.a"
  mkdir -p "$prefix/include/curl"
  cp "$source"/include/curl/*.h "$prefix/include/curl/"
}

build_googletest() {
  cmake_cross "$1" "$2" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

plan_library nghttp2 build_nghttp2
plan_library brotli build_brotli
plan_library libidn2 build_libidn2
plan_library curl build_curl
plan_library googletest build_googletest

# Three lines of builds side by side (curl links nghttp2, so it follows it): a
# configure run uses one core for minutes, and the others compile meanwhile.
lines=()
( build_library nghttp2 build_nghttp2; build_library curl build_curl ) & lines+=($!)
( build_library libidn2 build_libidn2 ) & lines+=($!)
( build_library googletest build_googletest; build_library brotli build_brotli ) & lines+=($!)
failed=0
for line in "${lines[@]}"; do wait "$line" || failed=1; done
if [ $failed -ne 0 ]; then
  echo "[windows-deps] a library failed to build" >&2
  exit 1
fi

# The header-only libraries, from the build machine's Debian packages.
for dir in boost fmt nlohmann; do
  [ -d "/usr/include/$dir" ] || { echo "[windows-deps] /usr/include/$dir is missing" >&2; exit 1; }
  ln -sfn "/usr/include/$dir" "$prefix/include/$dir"
done
stage "done"
