#pragma once
// Standard output and standard error for diagnostic lines, log records and
// reports: each is a bounded queue drained by a writer thread of its own, so a
// missing or stalled output never blocks the thread that prints.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace velloscape::platform::log {

// Queues text for standard output, to be written whole; returns at once. While
// the queue is full (1 MiB waiting for a reader that does not read) text is
// dropped and counted; once output moves again one line says how much was lost.
// Without a standard output the text is dropped silently.
void write_to_standard_output(std::string_view text);

// The same for standard error.
void write_to_standard_error(std::string_view text);

// Waits up to `limit` until the text queued so far for standard output and
// standard error is written; true when it was. For the end of the process and
// for tests that read what was printed.
bool flush_standard_output(std::chrono::milliseconds limit = std::chrono::seconds(5));

// Text dropped from standard output since the process started.
std::uint64_t standard_output_dropped();

// The log line that reports `count` lines dropped from `output` ("standard output").
std::string dropped_output_report(std::string_view output, std::uint64_t count);

}  // namespace velloscape::platform::log
