/*
 * Runs real programs, mostly small shell scripts written into a temporary folder, through
 * run_and_capture, spawn_detached, run_and_wait and RunningProgram with wait_until. It checks what
 * comes back: the captured bytes, the exit codes, and the start-error texts and codes. Several
 * tests also check that no child is left behind, either by counting this process's children or by
 * probing a pid until it is gone. A signalled program is expected to report 128 plus its signal
 * number.
 */
#include "platform/process/process.hpp"
#include "platform/runtime/runtime.hpp"
#include "support/child_processes.hpp"
#include "support/nginx_server.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace velloscape::platform::process {
namespace {

using namespace std::chrono_literals;
using velloscape::test::child_processes;
using velloscape::test::TempFolder;

// Mode 0755 lets the script be run by its path without naming a shell.
std::string write_script(const std::filesystem::path& folder, const std::string& name, const std::string& body) {
  auto path = folder / name;
  std::ofstream(path) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), 0755);
  return path.string();
}

// Signal 0 sends nothing and succeeds while the pid exists, even as an unreaped zombie, so false
// means the process has ended and been reaped.
bool process_alive(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0; }

TEST(RunAndCapture, CapturesBothOutputsAndExitCode) {
  TempFolder folder;
  auto script = write_script(folder.path(), "tool",
                             "printf 'out:%s|' \"$@\"\n"
                             "printf 'err\\377\\n' >&2\n"
                             "read line && echo got-input\n"
                             "exit 3\n");
  // The empty second argument still gives its own "out:|", so empty arguments are kept, and $HOME
  // arrives unexpanded.
  auto result = run_and_capture(script, {"a b", "", "\"q\"", "$HOME"});
  ASSERT_TRUE(result.has_value()) << result.error().text;
  EXPECT_EQ(result->standard_output, "out:a b|out:|out:\"q\"|out:$HOME|");  // arguments reach it untouched
  EXPECT_EQ(result->standard_error, "err\xff\n");                             // bytes as written
  EXPECT_EQ(result->exit_code, 3u);  // standard input is empty: `read` fails at once
}

TEST(RunAndCapture, LargeOutputOnBothPipes) {
  // More than a pipe holds on each stream, written interleaved.
  auto result = run_and_capture("sh", {"-c", "i=0; while [ $i -lt 2000 ]; do echo 0123456789012345678901234567890123456789; "
                                             "echo abcdefghijabcdefghijabcdefghijabcdefghij >&2; i=$((i+1)); done"});
  ASSERT_TRUE(result.has_value());
  // Each echo line is 40 characters plus a newline, so each stream should hold 2000 × 41 = 82000
  // bytes.
  EXPECT_EQ(result->standard_output.size(), 2000u * 41);
  EXPECT_EQ(result->standard_error.size(), 2000u * 41);
  EXPECT_EQ(result->exit_code, 0u);
}

TEST(RunAndCapture, SignalledProgramCountsAsFailure) {
  auto result = run_and_capture("sh", {"-c", "kill -9 $$"});
  ASSERT_TRUE(result.has_value());
  // The shell kills itself with SIGKILL, so the expected code is 128 + 9 = 137.
  EXPECT_EQ(result->exit_code, 128u + 9u);
}

TEST(RunAndCapture, DescriptorsOfOursDoNotLeak) {
  // A descriptor opened without close-on-exec must not reach the program.
  // (A high number: `ls` itself opens the lowest free one to list the folder.)
  int opened = ::open("/dev/null", O_RDONLY);
  // The original descriptor is closed next, so only 117 is left open, and it has no close-on-exec
  // flag.
  int fd = ::dup2(opened, 117);
  ::close(opened);
  ASSERT_EQ(fd, 117);
  auto result = run_and_capture("sh", {"-c", "ls /proc/self/fd"});
  ::close(fd);
  ASSERT_TRUE(result.has_value());
  // ls prints one name per line when writing to a pipe, so a leaked 117 would show up as a line of
  // its own.
  EXPECT_EQ(result->standard_output.find("\n" + std::to_string(fd) + "\n"), std::string::npos) << result->standard_output;
}

TEST(StartErrors, Texts) {
  TempFolder folder;
  auto not_executable = folder.path() / "plain";
  std::ofstream(not_executable) << "data";
  struct Case {
    std::string program;
    std::vector<std::string> args;
    int os_code;
    std::string text;
  } cases[] = {
      {"velloscape-no-such-program", {}, ENOENT, "program not found"},
      {"", {}, ENOENT, "program not found"},
      {(folder.path() / "missing").string(), {}, ENOENT, "No such file or directory (os error 2)"},
      {not_executable.string(), {}, EACCES, "Permission denied (os error 13)"},
      {folder.path().string(), {}, EACCES, "Permission denied (os error 13)"},
      {"sh", {"-c", std::string("echo a\0b", 8)}, 0, "nul byte found in provided data"},
      {std::string("s\0h", 3), {}, 0, "nul byte found in provided data"},
  };
  // Each bad start must give the same text from both run_and_capture and spawn_detached; only
  // run_and_capture's OS code is checked. A bare name that is not found reads "program not found",
  // while a path gives the system's message. A nul byte is refused with code 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    auto captured = run_and_capture(c.program, c.args);
    ASSERT_FALSE(captured.has_value());
    EXPECT_EQ(captured.error().text, c.text);
    EXPECT_EQ(captured.error().os_code, c.os_code);
    auto detached = spawn_detached(c.program, c.args);
    ASSERT_FALSE(detached.has_value());
    EXPECT_EQ(detached.error().text, c.text);
  }
}

TEST(SpawnDetached, RunsAndIsReaped) {
  TempFolder folder;
  auto marker = folder.path() / "marker";
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(spawn_detached("sh", {"-c", "echo ran > \"$0\"", marker.string()}).has_value());
  }
  auto give_up = std::chrono::steady_clock::now() + 10s;
  while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(std::filesystem::exists(marker));
  // Every one ends by itself; one left unreaped would stay a zombie child for good.
  while (child_processes() > 0 && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(child_processes(), 0);
}

TEST(RunAndWait, GivesTheExitCodeOfAProgramWhoseParentWeStay) {
  TempFolder folder;
  auto record = folder.path() / "parent";
  // The program sees this process as its parent for as long as it runs.
  auto script = write_script(folder.path(), "tool", "sleep 0.2\necho $PPID > \"$1\"\nexit \"$2\"\n");
  for (std::uint32_t code : {0u, 3u, 100u}) {
    auto ended = run_and_wait(script, {record.string(), std::to_string(code)});
    ASSERT_TRUE(ended.has_value()) << ended.error().text;
    EXPECT_EQ(*ended, code);
    std::ifstream in(record);
    long parent = 0;
    in >> parent;
    EXPECT_EQ(parent, static_cast<long>(::getpid()));
  }
  auto killed = run_and_wait("sh", {"-c", "kill -9 $$"});
  ASSERT_TRUE(killed.has_value());
  EXPECT_EQ(*killed, 128u + 9u);
  auto missing = run_and_wait("velloscape-no-such-program", {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().text, "program not found");
  // No polling here, unlike the detached case: every run above must already be reaped when
  // run_and_wait returns.
  EXPECT_EQ(child_processes(), 0);
}

// Blocks this thread on the coroutine's future. An empty result means the deadline passed before
// the program ended.
std::optional<Output> wait_with_deadline(std::shared_ptr<RunningProgram> program, std::chrono::milliseconds limit) {
  return boost::asio::co_spawn(runtime::shared(),
                               wait_until(std::move(program), std::chrono::steady_clock::now() + limit),
                               boost::asio::use_future)
      .get();
}

TEST(WaitUntil, ProgramThatEndsInTimeGivesItsOutput) {
  auto program = RunningProgram::start("sh", {"-c", "echo done"});
  ASSERT_TRUE(program.has_value());
  auto output = wait_with_deadline(*program, 5s);
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(output->standard_output, "done\n");
}

TEST(WaitUntil, ProgramStillGoingAtTheDeadlineIsEndedWithWhatItStarted) {
  TempFolder folder;
  // The script starts a background sleep, records its pid in the file, then sleeps itself. The
  // deadline must end both the script and that grandchild.
  auto script = write_script(folder.path(), "slow", "sleep 30 &\necho $! > \"$1\"\nsleep 30\n");
  auto pid_file = folder.path() / "child";
  auto program = RunningProgram::start(script, {pid_file.string()});
  ASSERT_TRUE(program.has_value());
  long pid = (*program)->id();

  // The script runs for 30 s: only the deadline ends the wait.
  auto output = wait_with_deadline(*program, 1s);
  EXPECT_FALSE(output.has_value());

  // Stays 0 if the file was never written; the loop then waits on the script alone, and EXPECT_GT
  // reports the miss.
  long grandchild = 0;
  std::ifstream(pid_file) >> grandchild;
  auto give_up = std::chrono::steady_clock::now() + 10s;
  // Ended and reaped: the pid is gone entirely (a zombie would still answer kill 0).
  while ((process_alive(pid) || (grandchild > 0 && process_alive(grandchild))) &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_FALSE(process_alive(pid));
  EXPECT_GT(grandchild, 0);
  EXPECT_FALSE(process_alive(grandchild));
}

// The handle goes out of scope while sleep 30 still runs. The program must then be ended and
// reaped with no further call.
TEST(RunningProgram, DroppedHandleEndsAndReapsTheProgram) {
  long pid = 0;
  {
    auto program = RunningProgram::start("sleep", {"30"});
    ASSERT_TRUE(program.has_value());
    pid = (*program)->id();
  }
  auto give_up = std::chrono::steady_clock::now() + 10s;
  while (process_alive(pid) && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(process_alive(pid));
}

}  // namespace
}  // namespace velloscape::platform::process
