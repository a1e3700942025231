#!/usr/bin/env bash
# `make bench`: the video proxy against a direct download from the same nginx and
# against an nginx slicing proxy, side by side in one run (ratios last). Our
# proxy runs in a small harness that serves it on a loopback port with a token.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
cd "$here"

# The harness (nginx upstream and peers, data, figures and ratios): bench/README.md.
bench_dir=$here/bench

cmake -S native -B "$build" -G Ninja -DVELLOSCAPE_BENCH=ON > /dev/null
cmake --build "$build" --target proxy_bench_server
server=$(cd "$build" && pwd)/bench/proxy_bench_server

port=${BENCH_PROXY_PORT:-19090}
token=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
echo "bench: $(nproc) cores; candidate is our proxy on 127.0.0.1:$port" >&2
CANDIDATE_START="exec '$server' --port $port --token $token" \
  bash "$bench_dir/proxy-vs-peers.sh" "http://127.0.0.1:$port/_videoproxy?url={url}&token=$token"

# The real app playing a film through the proxy: upstream bytes per byte the player took.
bash "$bench_dir/gen-data.sh" > /dev/null
echo "bench: in-app playback ($(nproc) cores)" >&2
xvfb-run -a -s "-screen 0 1920x1080x24" \
  node "$bench_dir/in-app-playback.mjs" --binary "$build/velloscape" --video "${BENCH_DATA:-/tmp/bench-data}/test.mp4"
