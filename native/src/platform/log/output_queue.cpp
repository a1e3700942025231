#include "platform/log/output_queue.hpp"

#ifdef _WIN32
#include <io.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <utility>

namespace velloscape::platform::log {

OutputQueue::OutputQueue(int fd, std::size_t capacity, DropReport report)
    : fd_(fd), capacity_(capacity), report_(std::move(report)), writer_([this] { run(); }) {}

OutputQueue::~OutputQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_one();
  writer_.join();
}

void OutputQueue::push(std::string text) {
  {
    std::lock_guard lock(mutex_);
    if (!queue_.empty() && queued_bytes_ + text.size() > capacity_) {
      ++dropped_;
      ++dropped_total_;
      return;
    }
    queued_bytes_ += text.size();
    queue_.push_back(std::move(text));
    ++pushed_;
  }
  queued_.notify_one();
}

bool OutputQueue::flush(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  const std::uint64_t target = pushed_;
  return written_.wait_for(lock, limit, [&] { return finished_ >= target; });
}

std::uint64_t OutputQueue::dropped_total() const {
  std::lock_guard lock(mutex_);
  return dropped_total_;
}

void OutputQueue::run() {
  std::deque<std::string> batch;
  for (;;) {
    std::uint64_t dropped = 0;
    {
      std::unique_lock lock(mutex_);
      queued_.wait(lock, [&] { return !queue_.empty() || stopping_; });
      if (queue_.empty()) return;
      // Text is dropped only while the queue is full, and it stays full until
      // this swap: every drop counted here came after every piece of the batch.
      batch.swap(queue_);
      queued_bytes_ = 0;
      dropped = std::exchange(dropped_, 0);
    }
    for (const std::string& text : batch) write_all(text);
    if (dropped > 0 && report_) write_all(report_(dropped));
    {
      std::lock_guard lock(mutex_);
      finished_ += batch.size();
    }
    written_.notify_all();
    batch.clear();
  }
}

void OutputQueue::write_all(std::string_view text) {
  while (!text.empty()) {
#ifdef _WIN32
    int written = ::_write(fd_, text.data(), static_cast<unsigned>(text.size()));
#else
    ssize_t written = ::write(fd_, text.data(), text.size());
#endif
    if (written > 0) {
      text.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
#ifndef _WIN32
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Someone made the descriptor non-blocking: wait here, on this thread.
      pollfd ready{fd_, POLLOUT, 0};
      if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
    }
#endif
    return;  // no standard output, or its reader is gone: the text is dropped
  }
}

}  // namespace velloscape::platform::log
