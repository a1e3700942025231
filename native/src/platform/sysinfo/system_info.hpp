#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velloscape::platform::sysinfo {

// Physical memory and swap, in bytes.
struct MemoryInfo {
  std::uint64_t total_memory = 0;
  std::uint64_t available_memory = 0;
  std::uint64_t used_memory = 0;
  std::uint64_t free_memory = 0;
  std::uint64_t total_swap = 0;
  std::uint64_t used_swap = 0;
  std::uint64_t free_swap = 0;
};

// One logical processor as the system lists it.
struct ProcessorInfo {
  std::string name;             // "cpu0", "cpu1", ...
  std::string vendor;           // e.g. "GenuineIntel"; empty when unknown
  std::string brand;            // the model name; empty when unknown
  std::uint64_t frequency_mhz = 0;  // current frequency; 0 when unknown
};

// One running process, as far as the system lets us read it (fields that
// cannot be read stay empty or 0).
struct ProcessInfo {
  std::int64_t pid = 0;
  std::int64_t parent_pid = 0;
  std::string name;
  std::string executable;
  std::vector<std::string> command_line;
  std::string working_folder;
  char state = '?';
  std::uint64_t user_id = 0;
  std::uint64_t group_id = 0;
  std::uint64_t thread_count = 0;
  std::uint64_t resident_bytes = 0;
  std::uint64_t virtual_bytes = 0;
  std::uint64_t cpu_time_ms = 0;     // user plus system time so far
  std::uint64_t start_time_s = 0;    // seconds since the epoch
};

// The system-information object: memory, every logical processor and the process
// list, taken whole at start; processor usage can be sampled again later.
// Not safe for concurrent use: its owner guards it with a mutex.
class SystemInfo {
 public:
  // An empty object: no processors, no processes.
  SystemInfo();
  ~SystemInfo();
  SystemInfo(SystemInfo&&) noexcept;
  SystemInfo& operator=(SystemInfo&&) noexcept;
  SystemInfo(const SystemInfo&) = delete;
  SystemInfo& operator=(const SystemInfo&) = delete;

  // Every category refreshed once: memory and swap, every logical processor (its
  // usage counters sampled once, its frequency read) and the full process list.
  // The per-process work runs on the facility's worker pool (one thread per
  // logical processor, idle afterwards); the caller waits until it is complete.
  static SystemInfo full_snapshot();

  // Samples processor usage again: each processor's load over the interval since
  // the previous sample, in percent. A processor whose counters cannot be read
  // counts as fully busy (100).
  void refresh_cpu_usage();
  const std::vector<float>& cpu_usage() const { return cpu_usage_; }

  const MemoryInfo& memory() const { return memory_; }
  const std::vector<ProcessorInfo>& processors() const { return processors_; }
  const std::vector<ProcessInfo>& processes() const { return processes_; }

 private:
  // The platform's state between two processor samples (counters or a query handle).
  struct CpuSampler;

  std::vector<float> cpu_usage_;
  MemoryInfo memory_;
  std::vector<ProcessorInfo> processors_;
  std::vector<ProcessInfo> processes_;
  std::unique_ptr<CpuSampler> sampler_;
};

}  // namespace velloscape::platform::sysinfo
