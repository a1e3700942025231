# Sourced by sanitizers.sh and fuzz.sh: the compiler, the build folders and the
# sanitizers' run-time options they share.
#
# build-asan holds the native layers built with AddressSanitizer and
# UndefinedBehaviorSanitizer and with libFuzzer's coverage hooks, so that the
# tests run under sanitizers and the fuzz targets come from one build; without
# a fuzzer linked in, the hooks are empty calls. Debian 12's clang-19 is used:
# clang is what has libFuzzer, and clang-14 cannot read the standard library's
# <expected>.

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
# Under ThreadSanitizer: the layers whose state threads share (the HTTP client
# and server, the proxy, the session tokens and the login).
tsan_tests="test_http;test_proxy;test_gate"
fuzz_targets=(fuzz_url fuzz_video_proxy_query fuzz_range fuzz_json fuzz_http1_request)

# configure <folder> <flags> <tests> <fuzz: ON|OFF>
configure() {
  local folder=$1 flags=$2 tests=$3 fuzz=$4
  # Optimised a little and with line tables only: quick to build, and reports
  # still name the file and line. Without assertions, as the app ships: Beast
  # 1.81's chunk parser asserts a length that a body arriving a byte at a time
  # does not have, where its code goes on correctly (fixed in later Beast).
  flags="-O1 -gline-tables-only -DNDEBUG $flags"
  cmake -S "$here/native" -B "$here/$folder" -G Ninja -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" \
    -DVELLOSCAPE_BENCH=OFF -DVELLOSCAPE_TEST_ONLY="$tests" -DVELLOSCAPE_FUZZ="$fuzz" >/dev/null
}

configure_asan() {
  configure build-asan "-fsanitize=address,undefined -fno-sanitize-recover=all -fsanitize=fuzzer-no-link -fno-omit-frame-pointer" \
    "$asan_tests" ON
}

# Asio's reference counts drop with a release decrement and then an acquire
# fence, which ThreadSanitizer does not model: every executor freed on another
# thread than the one that last dropped it would be reported. Without std::atomic
# Asio counts with full read-modify-write atomics, which it follows.
configure_tsan() {
  configure build-tsan "-fsanitize=thread -fno-omit-frame-pointer -DBOOST_ASIO_DISABLE_STD_ATOMIC" "$tsan_tests" OFF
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
