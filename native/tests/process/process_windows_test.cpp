// The Windows process layer under Wine: the command interpreter, exit codes,
// captured output, the command line's quoting, start errors and the job object
// that ends a program together with what it started.
#include "platform/process/process.hpp"

#include "platform/runtime/runtime.hpp"
#include "support/helper_program_windows.hpp"
#include "support/nginx_server.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace velloscape::platform::process {
namespace {

using namespace std::chrono_literals;

// Opens the process with SYNCHRONIZE only, so it can be waited on. A zero-timeout wait gives
// WAIT_TIMEOUT only while the process still runs. An id that cannot be opened counts as not alive.
bool process_alive(DWORD id) {
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, id);
  if (!process) return false;
  bool alive = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return alive;
}

// Runs the wait_until coroutine on the shared runtime and blocks this thread on its future. An
// empty optional means the deadline came before the program ended.
std::optional<Output> wait_with_deadline(std::shared_ptr<RunningProgram> program, std::chrono::milliseconds limit) {
  return boost::asio::co_spawn(runtime::shared(), wait_until(std::move(program), std::chrono::steady_clock::now() + limit),
                               boost::asio::use_future)
      .get();
}

TEST(ProcessWindows, CommandInterpreterOutputsAndExitCode) {
  // The & separators run three commands in one cmd: "out" to standard output, "err" to standard
  // error through 1>&2, then exit 7.
  auto output = run_and_capture("cmd", {"/c", "echo out& echo err 1>&2& exit 7"});
  ASSERT_TRUE(output.has_value()) << output.error().text;
  EXPECT_EQ(output->exit_code, 7u);
  EXPECT_NE(output->standard_output.find("out"), std::string::npos) << output->standard_output;
  EXPECT_NE(output->standard_error.find("err"), std::string::npos) << output->standard_error;
  // Standard error must not be merged into standard output, so "err" must not appear there.
  EXPECT_EQ(output->standard_output.find("err"), std::string::npos);
}

TEST(ProcessWindows, ArgumentsArriveAsTheyWereGiven) {
  // The first argument selects the helper's mode, which prints each further argument in brackets.
  // The rest cover blanks, an empty string, embedded quotes, trailing backslashes, a tab and
  // non-ASCII text. These are the cases where Windows command-line quoting must be exact for each
  // argument to arrive unchanged.
  std::vector<std::string> args = {"args", "plain", "with blank", "", "quote\"inside", "back\\slash\\",
                                   "trailing\\\\", "tab\there", "\u00e9t\u00e9 \u65e5\u672c"};
  auto output = run_and_capture(test::helper_program(), args);
  ASSERT_TRUE(output.has_value()) << output.error().text;
  std::string expected;
  // The loop starts at 1, since the mode word is not echoed.
  for (std::size_t i = 1; i < args.size(); ++i) expected += "[" + args[i] + "]\n";
  // The C runtime writes text mode: line feeds become CR LF.
  std::string shown = output->standard_output;
  std::erase(shown, '\r');
  EXPECT_EQ(shown, expected);
}

TEST(ProcessWindows, LargeOutputOnBothPipesAndExitCodes) {
  // More than a pipe holds on both outputs at once: neither may block the other.
  const std::size_t big = 3'000'000;
  // The exit codes include 255 and a value above 2^31. The full 32-bit unsigned code must come
  // back unchanged, not cut to a byte or a signed int.
  for (std::uint32_t code : {0u, 1u, 255u, 3221225477u}) {
    auto output = run_and_capture(test::helper_program(),
                                  {"answer", std::to_string(code), std::to_string(big), std::to_string(big)});
    ASSERT_TRUE(output.has_value()) << output.error().text;
    EXPECT_EQ(output->exit_code, code);
    EXPECT_EQ(output->standard_output, std::string(big, 'o'));
    EXPECT_EQ(output->standard_error, std::string(big, 'e'));
  }
}

TEST(ProcessWindows, StartErrorTexts) {
  auto missing = run_and_capture("no-such-program-velloscape", {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().text, "program not found");

  // The explicit length of 3 keeps the embedded NUL, which a plain literal would end at.
  auto nul = run_and_capture("cmd", {std::string("a\0b", 3)});
  ASSERT_FALSE(nul.has_value());
  EXPECT_EQ(nul.error().text, "nul byte found in provided data");

  // A file named .exe that is no program: the system's message and code.
  test::TempFolder folder;
  auto fake = folder.path() / "installer.exe";
  std::ofstream(fake) << "<html>not a program</html>";
  // A file that is not a valid program reaches the system's start call and fails. The error
  // carries a nonzero OS code, and its text ends with that code in parentheses.
  auto refused = spawn_detached(fake.string(), {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().os_code, 0);
  EXPECT_NE(refused.error().os_code, 740);
  EXPECT_TRUE(refused.error().text.ends_with(" (os error " + std::to_string(refused.error().os_code) + ")"))
      << refused.error().text;
}

TEST(ProcessWindows, OsErrorTextsComeFromTheSystem) {
  EXPECT_EQ(os_error_text(2).ends_with(" (os error 2)"), true);
  EXPECT_GT(os_error_text(2).size(), std::string(" (os error 2)").size());
  // A code the system has no message for.
  std::string unknown = os_error_text(0x7ffffff0);
  // 0x7ffffff0 is 2147483632. When the system has no message, the text names the failed
  // FormatMessageW call instead.
  EXPECT_TRUE(unknown.starts_with("OS Error 2147483632 (FormatMessageW() returned error ")) << unknown;
}

// The process id that `test_helper spawn-sleeper` wrote, once it is there.
DWORD sleeper_id(const std::filesystem::path& file) {
  // The file is polled every 20 ms for up to 30 s. If it never appears or cannot be read, the id
  // stays 0, which callers reject with ASSERT_GT.
  auto give_up = std::chrono::steady_clock::now() + 30s;
  while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(20ms);
  }
  DWORD id = 0;
  std::ifstream(file) >> id;
  return id;
}

TEST(ProcessWindows, ProgramStillGoingAtTheDeadlineIsEndedWithWhatItStarted) {
  test::TempFolder folder;
  auto pid_file = folder.path() / "sleeper";
  // The helper starts a child that sleeps 60 s and writes its id to pid_file. That gives two
  // processes which must both be ended.
  auto program = RunningProgram::start(test::helper_program(), {"spawn-sleeper", "60", pid_file.string()});
  ASSERT_TRUE(program.has_value()) << program.error().text;
  DWORD id = static_cast<DWORD>((*program)->id());
  DWORD sleeper = sleeper_id(pid_file);
  ASSERT_GT(sleeper, 0u);

  auto started = std::chrono::steady_clock::now();
  // The 1 s deadline passes long before the 60 s sleep ends, so no output comes back. The 15 s
  // bound shows the wait did not run on to the sleeper's end.
  auto output = wait_with_deadline(*program, 1s);
  EXPECT_FALSE(output.has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
  auto give_up = std::chrono::steady_clock::now() + 10s;
  // Ending processes is asynchronous, so both ids are polled for up to 10 s before checking that
  // they are gone.
  while ((process_alive(id) || process_alive(sleeper)) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_FALSE(process_alive(id));
  EXPECT_FALSE(process_alive(sleeper));
}

TEST(ProcessWindows, EndStopsTheProgramAndItsChildren) {
  test::TempFolder folder;
  auto pid_file = folder.path() / "sleeper";
  auto program = RunningProgram::start(test::helper_program(), {"spawn-sleeper", "60", pid_file.string()});
  ASSERT_TRUE(program.has_value()) << program.error().text;
  DWORD sleeper = sleeper_id(pid_file);
  ASSERT_GT(sleeper, 0u);
  // end() runs on another thread while this one blocks in wait(). wait() can only return once
  // every holder of the pipes has exited.
  std::thread ender([&] { (*program)->end(); });
  auto started = std::chrono::steady_clock::now();
  (*program)->wait();  // the sleeper shares the pipes: it must end too
  ender.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
  EXPECT_FALSE(process_alive(sleeper));
}

TEST(ProcessWindows, DetachedStartRunsWithoutWaiting) {
  auto started = std::chrono::steady_clock::now();
  auto spawned = spawn_detached(test::helper_program(), {"sleep", "5"});
  ASSERT_TRUE(spawned.has_value()) << spawned.error().text;
  // The helper sleeps 5 s, so returning within 4 s shows spawn_detached did not wait for the
  // program to end.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
}

}  // namespace
}  // namespace velloscape::platform::process
