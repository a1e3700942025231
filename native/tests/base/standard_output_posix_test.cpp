// Printing never waits for the reader of standard output: lines go through a
// bounded queue; a reader that stalls loses lines, counted and reported once
// output moves again.
#include "platform/diagnostic.hpp"
#include "platform/log/log.hpp"
#include "platform/log/output_queue.hpp"
#include "platform/log/standard_output.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <charconv>
#include <future>
#include <map>
#include <regex>
#include <thread>
#include <vector>

namespace velloscape::platform::log {
namespace {

using namespace std::chrono_literals;

struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    read = ends[0];
    write = ends[1];
  }
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
  // Fills the pipe's buffer, so the next write blocks until someone reads.
  void fill() {
    int flags = ::fcntl(write, F_GETFL);
    ::fcntl(write, F_SETFL, flags | O_NONBLOCK);
    std::string block(65536, '#');
    while (::write(write, block.data(), block.size()) > 0) {
    }
    ::fcntl(write, F_SETFL, flags);
  }
  // Reads what arrives until `done` holds and the pipe has been quiet for a moment.
  std::string drain_until(const std::function<bool()>& done) {
    int flags = ::fcntl(read, F_GETFL);
    ::fcntl(read, F_SETFL, flags | O_NONBLOCK);
    std::string text;
    char buffer[65536];
    auto quiet_since = std::chrono::steady_clock::now();
    for (;;) {
      ssize_t got = ::read(read, buffer, sizeof buffer);
      if (got > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
        quiet_since = std::chrono::steady_clock::now();
        continue;
      }
      if (done() && std::chrono::steady_clock::now() - quiet_since > 100ms) break;
      std::this_thread::sleep_for(1ms);
    }
    ::fcntl(read, F_SETFL, flags);
    return text;
  }
};

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

std::uint64_t reported_count(const std::string& line) {
  static const std::regex report(
      R"(\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[velloscape::log\]\[WARN\] (\d+) lines were dropped because standard output was not being read)");
  std::smatch match;
  if (!std::regex_match(line, match, report)) return 0;
  return std::stoull(match[1]);
}

TEST(OutputQueue, DropsWhileFullAndReportsAfterWhatCameBefore) {
  Pipe pipe;
  pipe.fill();
  std::atomic<bool> flushed{false};
  {
    OutputQueue queue(pipe.write, 100, [](std::uint64_t count) {
      return dropped_output_report("standard output", count);
    });
    // The writer blocks on the full pipe; pushing never does.
    for (int i = 0; i < 40; ++i) queue.push(fmt::format("line {:02}\n", i));  // 8 bytes each
    EXPECT_GT(queue.dropped_total(), 0u);
    EXPECT_FALSE(queue.flush(50ms));
    std::uint64_t dropped = queue.dropped_total();

    std::thread reader([&] {
      std::string text = pipe.drain_until([&] { return flushed.load(); });
      text.erase(0, text.find_first_not_of('#'));
      auto lines = split_lines(text);
      ASSERT_GE(lines.size(), 2u);
      // The lines kept, in order, then the report, then what came later.
      std::size_t kept = lines.size() - 2;
      EXPECT_EQ(kept + dropped, 40u);
      for (std::size_t i = 0; i < kept; ++i) EXPECT_EQ(lines[i], fmt::format("line {:02}", i));
      EXPECT_EQ(reported_count(lines[kept]), dropped) << lines[kept];
      EXPECT_EQ(lines[kept + 1], "after");
    });
    ASSERT_TRUE(queue.flush(10s));
    queue.push("after\n");
    EXPECT_TRUE(queue.flush(10s));
    flushed = true;
    reader.join();
  }
}

TEST(OutputQueue, AClosedDescriptorDropsSilently) {
  ::signal(SIGPIPE, SIG_IGN);  // as the app does
  Pipe pipe;
  ::close(pipe.read);
  pipe.read = -1;
  OutputQueue queue(pipe.write, 1 << 20, nullptr);
  queue.push("nobody reads this\n");
  EXPECT_TRUE(queue.flush(10s));
  EXPECT_EQ(queue.dropped_total(), 0u);
}

// The process's standard output on a pipe that nobody reads: every thread
// that prints diagnostic lines and log records goes on at once.
TEST(StandardOutput, PrintingNeverWaitsForAStalledReader) {
  ASSERT_TRUE(flush_standard_output(10s));
  Pipe pipe;
  int saved = ::dup(STDOUT_FILENO);
  ::dup2(pipe.write, STDOUT_FILENO);
  const std::uint64_t dropped_before = standard_output_dropped();

  constexpr int threads = 8, lines_per_thread = 20000;  // about 8 MB, far beyond the pipe and the queue
  std::vector<std::future<void>> printers;
  for (int t = 0; t < threads; ++t) {
    printers.push_back(std::async(std::launch::async, [t] {
      for (int i = 0; i < lines_per_thread; ++i) {
        if (i % 2) {
          print_diagnostic_line(fmt::format("[PROXY] printer {} line {} {}", t, i, std::string(40, 'x')));
        } else {
          write(Level::info, "printer", fmt::format("{} line {}", t, i));
        }
      }
    }));
  }
  bool all_returned = true;
  for (auto& printer : printers) all_returned &= printer.wait_for(20s) == std::future_status::ready;
  EXPECT_TRUE(all_returned) << "a printing thread waited for the reader of standard output";

  // The reader comes back: what was kept arrives whole and in order, then one
  // line reports what was lost.
  std::atomic<bool> flushed{false};
  std::string text;
  std::thread reader([&] { text = pipe.drain_until([&] { return flushed.load(); }); });
  for (auto& printer : printers) printer.wait();
  EXPECT_TRUE(flush_standard_output(20s));
  flushed = true;
  reader.join();
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);

  const std::uint64_t dropped = standard_output_dropped() - dropped_before;
  EXPECT_GT(dropped, 0u);
  std::map<int, int> last_seen;
  std::uint64_t kept = 0, reported = 0;
  static const std::regex diagnostic(R"(\[PROXY\] printer (\d) line (\d+) x{40})");
  static const std::regex record(R"(\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[printer\]\[INFO\] (\d) line (\d+))");
  for (const auto& line : split_lines(text)) {
    std::smatch match;
    if (std::regex_match(line, match, diagnostic) || std::regex_match(line, match, record)) {
      int printer = std::stoi(match[1]), number = std::stoi(match[2]);
      auto [at, fresh] = last_seen.try_emplace(printer, number);
      if (!fresh) {
        EXPECT_GT(number, at->second) << "lines of one thread out of order";
        at->second = number;
      }
      ++kept;
    } else if (std::uint64_t count = reported_count(line)) {
      reported += count;
    } else {
      ADD_FAILURE() << "torn or foreign line: " << line.substr(0, 80);
    }
  }
  EXPECT_EQ(kept + dropped, std::uint64_t{threads} * lines_per_thread);
  EXPECT_EQ(reported, dropped);
}

}  // namespace
}  // namespace velloscape::platform::log
