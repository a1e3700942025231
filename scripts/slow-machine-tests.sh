#!/usr/bin/env bash
# The proof that the native tests wait for events, not for the clock: the
# chunk stream, throttle and handler fault tests run three times, two at a
# time, inside a cgroup that gives them 4 % of one processor; the rest of the
# proxy and HTTP tests run once at 20 %. Every run must be green; each prints
# how long it took.
#
#   scripts/slow-machine-tests.sh [build folder...]    (default: build)
#   ROUNDS=1 scripts/slow-machine-tests.sh build-tsan  (fewer rounds at 4 %)
#
# Needs root (it makes a cgroup, v2 `cpu.max` or v1 `cpu.cfs_quota_us`). The
# sanitizer builds (build-asan, build-tsan from scripts/sanitizers.sh) can be
# named too; their run-time options come from scripts/sanitizer-build.sh.
# Not part of `make test`: at 4 % a round takes minutes.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
source "$here/scripts/sanitizer-build.sh"

builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(build)

# The suites that must hold with almost no processor.
slow_suites='ChunkStreamNginx|ChunkStreamFaults|Throttle|ThrottleDrop|ProxyHandlerFaults'
rounds=${ROUNDS:-3}

if [ "$(id -u)" != 0 ]; then
  echo "slow-machine-tests: needs root to make a cgroup" >&2
  exit 2
fi

# make_group <name> <per cent of one processor>: prints the group's folder.
if [ -f /sys/fs/cgroup/cgroup.controllers ]; then
  cgroup_version=2
  root=/sys/fs/cgroup
  grep -qw cpu "$root/cgroup.subtree_control" || echo +cpu > "$root/cgroup.subtree_control"
  make_group() {
    local group="$root/velloscape-slow-$$-$1"
    mkdir -p "$group" && echo "$(($2 * 1000)) 100000" > "$group/cpu.max" && echo "$group"
  }
elif [ -d /sys/fs/cgroup/cpu ]; then
  cgroup_version=1
  root=/sys/fs/cgroup/cpu
  make_group() {
    local group="$root/velloscape-slow-$$-$1"
    mkdir -p "$group" && echo 100000 > "$group/cpu.cfs_period_us" &&
      echo "$(($2 * 1000))" > "$group/cpu.cfs_quota_us" && echo "$group"
  }
else
  echo "slow-machine-tests: no cgroup cpu controller here" >&2
  exit 2
fi

groups=()
cleanup() { for group in "${groups[@]}"; do rmdir "$group" 2>/dev/null; done; }
trap cleanup EXIT

# The suites of test_proxy and test_http other than the slow set, as a ctest regex.
other_suites() {
  local build=$1 suites
  suites=$(for program in "$build/tests/test_proxy" "$build/tests/test_http"; do
    [ -x "$program" ] && "$program" --gtest_list_tests | grep -v '^ ' | tr -d '.'
  done | grep -Evx "$slow_suites" | sort -u | paste -sd '|')
  echo "^($suites)\\."
}

# in_group <group> <command...>: runs the command inside the group.
in_group() {
  local group=$1
  shift
  (echo $BASHPID > "$group/cgroup.procs" && exec "$@")
}

failed=0
# run <label> <group> <build> <regex>: one ctest run, two at a time, timed.
run() {
  local label=$1 group=$2 build=$3 regex=$4 started=$SECONDS status=0 log
  log=$(mktemp)
  in_group "$group" ctest --test-dir "$build" -j 2 --output-on-failure -R "$regex" > "$log" 2>&1 || status=$?
  local summary
  summary=$(grep -E 'tests passed|tests failed' "$log" | tail -1)
  echo "[$label] $((SECONDS - started)) s: ${summary:-no tests ran}$([ $status -eq 0 ] || echo ', FAILED')"
  if [ $status -ne 0 ] || [ -z "$summary" ]; then
    sed -n '/The following tests FAILED/,$p' "$log"
    grep -E '^[0-9]+/[0-9]+ Test .*(Failed|Timeout|Exception)' "$log"
    failed=1
  fi
  rm -f "$log"
}

slow=$(make_group 4 4) && groups+=("$slow") || exit 2
rest=$(make_group 20 20) && groups+=("$rest") || exit 2
echo "slow-machine-tests: cgroup v$cgroup_version, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
for build in "${builds[@]}"; do
  if [ ! -d "$build/tests" ]; then
    echo "[$build] not built: skipped"
    continue
  fi
  for round in $(seq $rounds); do
    run "$build: chunk stream, throttle, handler faults at 4 %, round $round" "$slow" "$build" "^($slow_suites)\\."
  done
  run "$build: the other proxy and HTTP tests at 20 %" "$rest" "$build" "$(other_suites "$build")"
done
echo "slow-machine-tests: load $(cut -d' ' -f1-3 /proc/loadavg) at the end"
exit $failed
