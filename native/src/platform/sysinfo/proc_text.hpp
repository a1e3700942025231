#pragma once
// Readers for the text of Linux's /proc files. Pure text in, values out, so they
// can be checked against fixed samples.
#include "platform/sysinfo/system_info.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

namespace velloscape::platform::sysinfo {

// One processor's cumulative time counters (in clock ticks) from /proc/stat.
struct CpuCounters {
  std::uint64_t idle = 0;   // idle plus I/O wait
  std::uint64_t total = 0;  // every state except the guest times (already inside user time)
};

// The "cpuN" lines of /proc/stat, by processor number (the aggregate "cpu" line
// is left out).
std::map<int, CpuCounters> parse_proc_stat_cpus(std::string_view text);

// The "btime" line of /proc/stat: the boot time in seconds since the epoch.
std::optional<std::uint64_t> parse_proc_stat_boot_time(std::string_view text);

// A processor's usage in percent between two samples: 100 minus the idle share.
// Nullopt when no time passed between them (or the counters went backwards after
// the processor was taken offline and back), since such an interval says nothing.
std::optional<float> usage_between(const CpuCounters& earlier, const CpuCounters& later);

// /proc/meminfo.
MemoryInfo parse_meminfo(std::string_view text);

// /proc/cpuinfo: vendor, model name and "cpu MHz" per processor number.
std::map<int, ProcessorInfo> parse_cpuinfo(std::string_view text);

// /proc/<pid>/stat into `process` (pid, name, state, parent, times, sizes).
// `ticks_per_second` and `boot_time_s` turn the start time into seconds since the
// epoch; `page_size` turns the resident page count into bytes. False when the
// text is not a stat line.
bool parse_process_stat(std::string_view text, long ticks_per_second, std::uint64_t boot_time_s,
                        std::uint64_t page_size, ProcessInfo& process);

// The real user and group ids from /proc/<pid>/status into `process`.
void parse_process_status(std::string_view text, ProcessInfo& process);

// /proc/<pid>/cmdline: NUL-separated arguments.
std::vector<std::string> parse_command_line(std::string_view text);

}  // namespace velloscape::platform::sysinfo
