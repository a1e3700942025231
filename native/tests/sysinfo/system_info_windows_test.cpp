// The Windows system-information form under Wine. Wine has no per-processor
// performance counters, so the figures there are the fall-back: a processor
// whose counter cannot be read counts as fully busy.
#include "platform/sysinfo/system_info.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace velloscape::platform::sysinfo {
namespace {

TEST(SystemInfoWindows, FullSnapshotTakesEveryCategory) {
  SystemInfo info = SystemInfo::full_snapshot();
  ASSERT_EQ(info.processors().size(), static_cast<std::size_t>(::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS)));
  EXPECT_EQ(info.cpu_usage().size(), info.processors().size());
  EXPECT_GT(info.memory().total_memory, 0u);
  EXPECT_LE(info.memory().available_memory, info.memory().total_memory);
  auto self = std::find_if(info.processes().begin(), info.processes().end(),
                           [](const ProcessInfo& p) { return p.pid == static_cast<std::int64_t>(::GetCurrentProcessId()); });
  ASSERT_NE(self, info.processes().end());
  EXPECT_EQ(self->name, "test_sysinfo.exe");
}

TEST(SystemInfoWindows, RefreshGivesOneFigureInRangePerProcessor) {
  SystemInfo info = SystemInfo::full_snapshot();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  info.refresh_cpu_usage();
  ASSERT_EQ(info.cpu_usage().size(), info.processors().size());
  for (float figure : info.cpu_usage()) {
    EXPECT_GE(figure, 0.0f);
    EXPECT_LE(figure, 100.0f);
  }
}

TEST(SystemInfoWindows, AnEmptyObjectHasNoProcessors) {
  SystemInfo info;
  info.refresh_cpu_usage();
  EXPECT_TRUE(info.processors().empty());
  EXPECT_TRUE(info.cpu_usage().empty());
}

}  // namespace
}  // namespace velloscape::platform::sysinfo
