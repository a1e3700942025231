// The test programs' entry point. They end the way the app does: output
// flushed, then an immediate exit, so that no static destructor runs while the
// run time's threads (and the HTTP client's) still use what it would destroy.
// Started with a child entry's argument, a program runs that part of a test
// instead of its tests (support/child_entry.hpp).
#include "platform/log/standard_output.hpp"
#include "support/child_entry.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "support/sanitizers.hpp"

#if VELLOSCAPE_ASAN
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv) {
  if (auto child = velloscape::test::child_entry_named_in(argc, argv)) {
    child();
    std::fflush(nullptr);
    std::_Exit(0);
  }
  testing::InitGoogleMock(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::fflush(nullptr);
  velloscape::platform::log::flush_standard_output(std::chrono::seconds(5));
#if VELLOSCAPE_ASAN
  // The leak check would run at exit, which is skipped: run it now.
  __lsan_do_leak_check();
#endif
  std::_Exit(result);
}
