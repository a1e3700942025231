#!/usr/bin/env bash
# Measures the app's start-up (exec to the page's first call) and the resident
# memory (PSS) of the app with its web processes, median of several runs, under
# Xvfb with a session bus, as a desktop session has one (without it the
# accessibility bridge waits for a bus that never comes, ~600 ms). A
# measurement, not a test: run it on a quiet machine.
#   scripts/measure-startup.sh [build folder] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
runs=${2:-7}
binary="$here/$build/velloscape"

if [ -z "${INSIDE_XVFB:-}" ]; then
  exec env INSIDE_XVFB=1 xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- "$0" "$@"
fi

descendants() {  # a process and every process below it, once each
  local pid
  echo "$1"
  for pid in $(pgrep -P "$1" || true); do descendants "$pid"; done
}

pss_kib() {
  local total=0 pid
  for pid in $(descendants "$1" | sort -u); do
    [ -r "/proc/$pid/smaps_rollup" ] || continue
    total=$((total + $(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup")))
  done
  echo "$total"
}

times=() memories=()
for run in $(seq "$runs"); do
  home=$(mktemp -d)
  start=$(date +%s%N)
  XDG_RUNTIME_DIR=$home XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache "$binary" > "$home/out" 2>&1 &
  pid=$!
  until grep -q "first page call received" "$home/out" 2>/dev/null; do sleep 0.005; done
  end=$(date +%s%N)
  sleep 3  # let the page settle before reading memory
  times+=($(( (end - start) / 1000000 )))
  memories+=($(( $(pss_kib "$pid") / 1024 )))
  kill "$pid"; wait "$pid" 2>/dev/null || true
  rm -rf "$home"
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "runs: $runs; exec to first page call (ms): ${times[*]}; median $(median "${times[@]}") ms"
echo "PSS of app + web processes (MiB): ${memories[*]}; median $(median "${memories[@]}") MiB"
