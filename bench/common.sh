# shellcheck shell=bash
# Sourced by the bench scripts. Builds the C helpers, regenerates data, starts servers.
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# BENCH_CPUS=0,1 : re-run the calling script (and so every server and client it starts)
# confined to those CPUs, with that many nginx workers - a stand-in for a 2-core machine.
# Servers already running are not re-pinned: stop them first (./servers.sh stop).
if [[ -n ${BENCH_CPUS:-} && -z ${BENCH_PINNED:-} ]]; then
  export BENCH_PINNED=1
  _n=$(taskset -c "$BENCH_CPUS" nproc)
  export PEER_WORKERS=${PEER_WORKERS:-$_n} UPSTREAM_WORKERS=${UPSTREAM_WORKERS:-$_n}
  echo "pinned to CPUs $BENCH_CPUS ($_n cpus, $_n nginx workers)" >&2
  exec taskset -c "$BENCH_CPUS" "$0" "$@"
fi
BENCH_DATA=${BENCH_DATA:-/tmp/bench-data}
BINDIR=${BINDIR:-/tmp/bench-bin}
RESULTS=${RESULTS:-/tmp/bench-results}
export BENCH_DATA

need_tools() {
  local missing=()
  for t in nginx curl h2load hyperfine ffmpeg ffprobe gcc python3 fincore; do
    command -v "$t" >/dev/null || missing+=("$t")
  done
  if ((${#missing[@]})); then
    echo "missing: ${missing[*]} - run scripts/install-deps.sh (or: apt-get install -y nginx-light nghttp2-client hyperfine ffmpeg curl gcc libc6-dev python3 util-linux-extra)" >&2
    exit 1
  fi
  nginx -V 2>&1 | grep -q -- --with-http_slice_module || { echo "nginx lacks the slice module" >&2; exit 1; }
}

build_bins() {
  mkdir -p "$BINDIR"
  for p in loopback memcpy_bw; do
    [[ $BINDIR/$p -nt $HERE/$p.c ]] || gcc -O2 -o "$BINDIR/$p" "$HERE/$p.c"
  done
}

STARTED=()
ensure_servers() {  # NAME... : start those not running; remember them to stop at exit
  local n st
  st=$("$HERE/servers.sh" status)   # (not piped into grep -q: SIGPIPE + pipefail)
  for n in "$@"; do
    if ! grep -q "^$n running" <<<"$st"; then
      "$HERE/servers.sh" start "$n"; STARTED+=("$n")
    fi
  done
}

fresh_servers() {  # NAME... : restart (empty cache, idle memory) so RSS and cache start clean
  "$HERE/servers.sh" restart "$@"
}

stop_servers_if_started() {
  if ((${#STARTED[@]})) && [[ ${KEEP_SERVERS:-0} != 1 ]]; then "$HERE/servers.sh" stop "${STARTED[@]}"; fi
}

warm_cache() {
  cat "$BENCH_DATA/big.bin" "$BENCH_DATA/test.mp4" > /dev/null
  echo "page cache: $(fincore -n -o RES,FILE "$BENCH_DATA/big.bin" "$BENCH_DATA/test.mp4" | tr -s ' ' | paste -sd';')" >&2
}

noise_note() {
  # CPU busy/steal over 1 s, measured from /proc/stat before any load is generated
  # (loadavg is a poor noise signal here: it lags minutes behind our own runs).
  local a b
  a=$(head -1 /proc/stat); sleep 1; b=$(head -1 /proc/stat)
  read -r busy steal < <(awk -v a="$a" -v b="$b" 'BEGIN{
    split(a,x," "); split(b,y," "); for(i=2;i<=9;i++){d[i]=y[i]-x[i]; t+=d[i]}
    printf "%.1f %.1f\n", 100*(t-d[5]-d[6])/t, 100*d[9]/t}')
  echo "machine: $(nproc) cpus, $(awk '/MemTotal/{printf "%.0f GiB", $2/1048576}' /proc/meminfo), cpu busy ${busy}% steal ${steal}% (1 s idle probe), $(nginx -v 2>&1), $(curl --version | head -1 | cut -d' ' -f1-2)" >&2
  if awk -v b="$busy" -v s="$steal" 'BEGIN{exit !(b > 10 || s > 2)}'; then
    echo "WARNING: the machine is not idle (busy ${busy}%, steal ${steal}%) - figures will be noisy" >&2
  fi
}
