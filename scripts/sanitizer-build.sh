# Sourced by sanitizers.sh: the compiler, the build folders and the
# sanitizers' run-time options.
#
# Built with Debian 12's clang-19 (clang-14 cannot read the standard library's
# <expected>).

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${JOBS:-$(nproc)}
export CC=clang-19 CXX=clang++-19

# Every report ends the process with a failure. The tests end with _Exit, which
# skips the exit-time reports: hence halt_on_error, and the test programs run
# the leak check themselves before they exit.
symbolizer=external_symbolizer_path=/usr/bin/llvm-symbolizer-19
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_init_order=1:$symbolizer"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:$symbolizer"
export LSAN_OPTIONS="suppressions=$here/native/sanitizers/lsan.supp:print_suppressions=0:$symbolizer"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$here/native/sanitizers/tsan.supp:$symbolizer"

# The layers below the window, and their tests.
asan_tests="test_base;test_url;test_process;test_sysinfo;test_http;test_gate;test_proxy;test_updater"
tsan_tests="test_http;test_proxy"

# configure <folder> <flags> <tests>
configure() {
  local folder=$1 flags=$2 tests=$3
  # Optimised a little and with line tables only: quick to build, and reports
  # still name the file and line. Without assertions, as the app ships: Beast
  # 1.81's chunk parser asserts a length that a body arriving a byte at a time
  # does not have, where its code goes on correctly (fixed in later Beast).
  flags="-O1 -gline-tables-only -DNDEBUG $flags"
  cmake -S "$here/native" -B "$here/$folder" -G Ninja -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" \
    -DVELLOSCAPE_BENCH=OFF -DVELLOSCAPE_TEST_ONLY="$tests" >/dev/null
}

configure_asan() {
  configure build-asan "-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
    "$asan_tests"
}

# Asio's reference counts drop with a release decrement and then an acquire
# fence, which ThreadSanitizer does not model: every executor freed on another
# thread than the one that last dropped it would be reported. Without std::atomic
# Asio counts with full read-modify-write atomics, which it follows.
configure_tsan() {
  configure build-tsan "-fsanitize=thread -fno-omit-frame-pointer -DBOOST_ASIO_DISABLE_STD_ATOMIC" "$tsan_tests"
}

# stage <name> <command...>: runs one stage and prints its time.
stage() {
  local name=$1 started=$SECONDS status=0
  shift
  echo "==> $name"
  "$@" || status=$?
  echo "[$name] $((SECONDS - started)) s$([ $status -eq 0 ] || echo ", failed ($status)")"
  return $status
}
