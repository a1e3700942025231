#include "platform/log/standard_output.hpp"

#include "platform/log/log_line.hpp"
#include "platform/log/output_queue.hpp"

#include <fmt/format.h>

#include <cstdio>

namespace velloscape::platform::log {

namespace {

// Enough for thousands of lines: a reader that is merely slow loses nothing.
constexpr std::size_t queue_capacity = 1 << 20;

// Created on first use and never destroyed: its writer may be blocked in a
// write for as long as the process lives.
OutputQueue& standard_output_queue() {
  static OutputQueue* queue = new OutputQueue(
      1, queue_capacity, [](std::uint64_t count) { return dropped_output_report("standard output", count); });
  return *queue;
}

OutputQueue& standard_error_queue() {
  static OutputQueue* queue = new OutputQueue(
      2, queue_capacity, [](std::uint64_t count) { return dropped_output_report("standard error", count); });
  return *queue;
}

}  // namespace

void write_to_standard_output(std::string_view text) { standard_output_queue().push(std::string(text)); }

void write_to_standard_error(std::string_view text) { standard_error_queue().push(std::string(text)); }

bool flush_standard_output(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  bool out = standard_output_queue().flush(limit);
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  bool err = standard_error_queue().flush(std::max(left, std::chrono::milliseconds(0)));
  return out && err;
}

std::uint64_t standard_output_dropped() { return standard_output_queue().dropped_total(); }

std::string dropped_output_report(std::string_view output, std::uint64_t count) {
  return format_line(std::chrono::system_clock::now(), Level::warn, "velloscape::log",
                     fmt::format("{} lines were dropped because {} was not being read", count, output));
}

}  // namespace velloscape::platform::log
