/*
 * Tests the Linux system-information parsers on fixed /proc text, then SystemInfo against the live
 * machine: a full snapshot, a CPU usage refresh after a busy interval, and an empty object. The
 * fixed inputs pin down how idle time, totals, units and times are derived.
 */
#include "platform/sysinfo/proc_text.hpp"
#include "platform/sysinfo/system_info.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace velloscape::platform::sysinfo {
namespace {

TEST(ProcStat, ReadsEveryProcessorLineButTheAggregate) {
  const char* text =
      "cpu  100 0 50 800 50 0 0 0 0 0\n"
      "cpu0 10 1 5 80 4 0 0 0 7 0\n"
      "cpu2 1 2 3 4 5 6 7 8 9 10\n"
      "intr 12345 0 0\n"
      "btime 1700000000\n";
  auto cpus = parse_proc_stat_cpus(text);
  ASSERT_EQ(cpus.size(), 2u);
  // Processors are indexed by number, so cpu2 sits at 2 although there is no cpu1. For cpu0, idle
  // is idle plus iowait, 80+4=84. The total sums the first eight fields, 10+1+5+80+4=100, leaving
  // out guest's 7. For cpu2, idle is 4+5=9 and the total is 1+2+…+8=36.
  EXPECT_EQ(cpus[0].idle, 84u);
  EXPECT_EQ(cpus[0].total, 100u);  // guest time is already inside user time
  EXPECT_EQ(cpus[2].idle, 9u);
  EXPECT_EQ(cpus[2].total, 36u);
  EXPECT_EQ(parse_proc_stat_boot_time(text), 1700000000u);
}

TEST(ProcStat, UsageIsTheBusyShareOfTheInterval) {
  struct Case {
    CpuCounters earlier, later;
    std::optional<float> usage;
  } cases[] = {
      {{100, 200}, {200, 300}, 0.0f},     // fully idle
      {{100, 200}, {100, 300}, 100.0f},   // never idle
      {{100, 200}, {175, 300}, 25.0f},
      {{0, 0}, {1, 3}, 100.0f - static_cast<float>(1.0 / 3.0 * 100.0)},
      {{100, 200}, {100, 200}, std::nullopt},  // no tick passed
      {{100, 200}, {50, 100}, std::nullopt},   // counters started over
  };
  for (const auto& c : cases) EXPECT_EQ(usage_between(c.earlier, c.later), c.usage);
}

TEST(ProcText, MemoryAndProcessors) {
  auto memory = parse_meminfo(
      "MemTotal:       1000 kB\nMemFree:         200 kB\nMemAvailable:    600 kB\n"
      "SwapTotal:       100 kB\nSwapFree:         40 kB\n");
  // kB times 1024, so 1000 kB is 1024000 bytes. Used memory is total minus available (400 kB), and
  // used swap is total minus free (60 kB).
  EXPECT_EQ(memory.total_memory, 1024000u);
  EXPECT_EQ(memory.used_memory, 400u * 1024);
  EXPECT_EQ(memory.free_memory, 200u * 1024);
  EXPECT_EQ(memory.used_swap, 60u * 1024);

  auto processors = parse_cpuinfo(
      "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Some CPU @ 2.00GHz\ncpu MHz\t\t: 1996.250\n\n"
      "processor\t: 1\nvendor_id\t: GenuineIntel\nmodel name\t: Some CPU @ 2.00GHz\ncpu MHz\t\t: 2400.000\n");
  ASSERT_EQ(processors.size(), 2u);
  EXPECT_EQ(processors[0].brand, "Some CPU @ 2.00GHz");
  // The MHz value is truncated: 1996.250 gives 1996.
  EXPECT_EQ(processors[0].frequency_mhz, 1996u);
  EXPECT_EQ(processors[1].frequency_mhz, 2400u);
}

TEST(ProcText, ProcessStatWithParenthesesAndBlanksInTheName) {
  ProcessInfo process;
  // The name runs from the first '(' to the last ')'. With 100 ticks per second, utime 250 plus
  // stime 50 gives 3000 ms. The start at tick 1000 is 10 s after boot, so 1700000010. Resident
  // size is 300 pages of 4096 bytes.
  ASSERT_TRUE(parse_process_stat(
      "42 (a (b) c) S 7 42 42 0 -1 4194560 100 0 0 0 250 50 0 0 20 0 3 0 1000 8192000 300 "
      "18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 0 0 0 0 0 0",
      100, 1700000000, 4096, process));
  EXPECT_EQ(process.pid, 42);
  EXPECT_EQ(process.name, "a (b) c");
  EXPECT_EQ(process.state, 'S');
  EXPECT_EQ(process.parent_pid, 7);
  EXPECT_EQ(process.cpu_time_ms, 3000u);
  EXPECT_EQ(process.thread_count, 3u);
  EXPECT_EQ(process.start_time_s, 1700000010u);
  EXPECT_EQ(process.virtual_bytes, 8192000u);
  EXPECT_EQ(process.resident_bytes, 300u * 4096);
  EXPECT_FALSE(parse_process_stat("not a stat line", 100, 0, 4096, process));

  // The explicit length 14 keeps the embedded NULs; the final NUL ends the last argument without
  // adding an empty one.
  EXPECT_EQ(parse_command_line(std::string("/bin/x\0-a\0b c\0", 14)),
            (std::vector<std::string>{"/bin/x", "-a", "b c"}));
}

TEST(SystemInfo, FullSnapshotTakesEveryCategory) {
  auto info = SystemInfo::full_snapshot();
  EXPECT_GT(info.memory().total_memory, 0u);
  EXPECT_LE(info.memory().used_memory, info.memory().total_memory);
  // There is one processor entry for each online processor.
  ASSERT_EQ(info.processors().size(), static_cast<std::size_t>(::sysconf(_SC_NPROCESSORS_ONLN)));
  EXPECT_EQ(info.cpu_usage().size(), info.processors().size());

  auto self = std::find_if(info.processes().begin(), info.processes().end(),
                           [](const ProcessInfo& p) { return p.pid == ::getpid(); });
  ASSERT_NE(self, info.processes().end());
  EXPECT_EQ(self->parent_pid, ::getppid());
  EXPECT_EQ(self->user_id, ::getuid());
  ASSERT_FALSE(self->command_line.empty());
  // The test binary's own name contains test_sysinfo, so both its command line and its executable
  // must show it.
  EXPECT_NE(self->command_line[0].find("test_sysinfo"), std::string::npos);
  EXPECT_NE(self->executable.find("test_sysinfo"), std::string::npos);
  EXPECT_GT(info.processes().size(), 1u);
}

TEST(SystemInfo, RefreshMeasuresTheIntervalSinceThePreviousSample) {
  auto info = SystemInfo::full_snapshot();
  // Keep one processor busy for a while so that the interval holds ticks.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  // volatile keeps the busy loop from being optimized away.
  volatile unsigned spin = 0;
  while (std::chrono::steady_clock::now() < until) spin = spin + 1;
  info.refresh_cpu_usage();
  ASSERT_FALSE(info.cpu_usage().empty());
  float busiest = 0;
  for (float usage : info.cpu_usage()) {
    EXPECT_TRUE(std::isfinite(usage));
    EXPECT_GE(usage, 0.0f);
    EXPECT_LE(usage, 100.0f);
    busiest = std::max(busiest, usage);
  }
  // At least one processor must show some busy share after the spin.
  EXPECT_GT(busiest, 0.0f);
}

TEST(SystemInfo, AnEmptyObjectHasNoProcessors) {
  // A default-constructed object has no processors and no earlier sample, so a refresh yields no
  // usage.
  SystemInfo info;
  info.refresh_cpu_usage();
  EXPECT_TRUE(info.cpu_usage().empty());
}

}  // namespace
}  // namespace velloscape::platform::sysinfo
