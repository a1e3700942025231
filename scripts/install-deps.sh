#!/usr/bin/env bash
# Installs what building, running and testing Velloscape needs on Debian 12:
# the Debian packages with apt, and the page's npm packages with `npm ci`.
# Node.js 20.19 or newer with npm is the one thing the machine must bring:
# Debian 12's own nodejs is too old, so it is never installed from here.
# `install-deps.sh windows` installs what the Windows cross-build and its tests
# add: MinGW-w64, Wine and the tools that unpack Debian source packages.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  build-essential cmake pkg-config ninja-build
  libboost1.81-dev libcurl4-openssl-dev libnghttp2-dev nlohmann-json3-dev
  libfmt-dev libbrotli-dev brotli libidn2-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver libayatana-appindicator3-dev librsvg2-common
  python3-gi gir1.2-glib-2.0 libglib2.0-bin
  gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-19 libclang-rt-19-dev llvm-19
  nginx-light curl ffmpeg xvfb xauth x11-utils xdotool openbox dbus
  desktop-file-utils imagemagick chromium openssl
  nghttp2-client hyperfine python3 util-linux-extra
  lintian
)

if [ "${1:-}" = windows ]; then
  packages=(cmake ninja-build pkg-config dpkg-dev g++-mingw-w64-x86-64-posix wine64 xvfb xauth
            nginx-light libbrotli-dev libboost1.81-dev libfmt-dev nlohmann-json3-dev zlib1g-dev)
fi

# One query for all of them: `make run` runs this every time.
installed=" $(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
  awk '$2 == "install" && $3 == "ok" && $4 == "installed" { printf "%s ", $1 }')"
missing=()
for p in "${packages[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get -o DPkg::Lock::Timeout=900 update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}"
fi

# nginx-light would start a system service on port 80; the tests run their own.
if command -v systemctl >/dev/null && systemctl is-active -q nginx 2>/dev/null; then
  systemctl stop nginx || true
fi
[ "${1:-}" = windows ] && exit 0

if ! command -v node >/dev/null; then
  echo "install-deps: Node.js 20.19 or newer with npm is required (Debian 12's own nodejs is too old; see the README)." >&2
  exit 1
fi
node_ok=$(node -e 'const [a,b]=process.versions.node.split(".").map(Number); console.log(a>20||(a==20&&b>=19)?1:0)')
if [ "$node_ok" != 1 ]; then
  echo "install-deps: Node.js $(node --version) is too old; 20.19 or newer is required." >&2
  exit 1
fi

for dir in web tests/e2e tests/sw; do
  if [ -f "$here/$dir/package-lock.json" ]; then
    lock_sum=$(sha256sum "$here/$dir/package-lock.json" | cut -d' ' -f1)
    stamp="$here/$dir/node_modules/.velloscape-lock"
    if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$lock_sum" ]; then
      (cd "$here/$dir" && npm ci --no-audit --no-fund)
      echo "$lock_sum" > "$stamp"
    fi
  fi
done
