#pragma once
// A bounded queue of text in front of a file descriptor, drained by a writer
// thread of its own, so that a reader that stalls (a pipe nobody reads, a
// paused terminal) holds up that thread alone and never the threads that print.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace velloscape::platform::log {

class OutputQueue {
 public:
  // The text written once output moves again after `count` pieces were dropped.
  using DropReport = std::function<std::string(std::uint64_t count)>;

  // `capacity`: bytes held at most while the descriptor does not take them; a
  // piece that does not fit is dropped and counted (a piece larger than the
  // capacity is still taken into an empty queue).
  OutputQueue(int fd, std::size_t capacity, DropReport report);
  // Stops the writer after what is queued. The caller makes sure that the
  // descriptor does not block for ever (the process-wide queues are never
  // destroyed).
  ~OutputQueue();
  OutputQueue(const OutputQueue&) = delete;
  OutputQueue& operator=(const OutputQueue&) = delete;

  // Queues one piece of text, written whole and in order; returns at once.
  void push(std::string text);

  // Waits up to `limit` until everything queued before the call is written
  // (or given up on: a closed descriptor drops text silently). True when it was.
  bool flush(std::chrono::milliseconds limit);

  // Pieces dropped since the queue was made, reported or not.
  std::uint64_t dropped_total() const;

 private:
  void run();
  void write_all(std::string_view text);

  const int fd_;
  const std::size_t capacity_;
  const DropReport report_;

  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable queued_;
  std::condition_variable written_;
  std::deque<std::string> queue_;
  std::size_t queued_bytes_ = 0;
  std::uint64_t dropped_ = 0;        // not yet reported
  std::uint64_t dropped_total_ = 0;
  std::uint64_t pushed_ = 0;         // pieces taken into the queue
  std::uint64_t finished_ = 0;       // pieces the writer is done with
  bool stopping_ = false;

  std::thread writer_;  // last: starts once everything above exists
};

}  // namespace velloscape::platform::log
