#include "platform/log/log_file.hpp"

#include "platform/descriptors.hpp"
#include "platform/log/standard_output.hpp"

#include "support/nginx_server.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>

namespace velloscape::platform::log {
namespace {

using velloscape::test::TempFolder;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// A line of exactly n bytes, its line end included.
std::string line_of(std::size_t n, char fill) { return std::string(n - 1, fill) + "\n"; }

TEST(LogFile, RotatesOnlyWhenANonEmptyFileWouldPassTheLimit) {
  struct Case {
    const char* name;
    std::size_t existing;      // bytes in the file at start
    std::size_t line;          // the line written
    std::size_t expected_size; // file size afterwards
    bool keeps_old_content;
  } cases[] = {
      {"39990 + 20 begins a new file", 39990, 20, 20, false},
      {"39980 + 20 fills it exactly", 39980, 20, 40000, true},
      {"empty file takes a 50000-byte line whole", 0, 50000, 50000, false},
      {"40000 at start is begun anew", 40000, 20, 20, false},
      {"more than 40000 at start is begun anew", 45000, 20, 20, false},
      {"39999 at start is kept", 39999, 1, 40000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    auto path = folder.path() / "Velloscape.log";
    std::string old = std::string(c.existing, 'o');
    write_file(path, old);
    auto file = LogFile::open(path);
    ASSERT_TRUE(file) << file.error();
    std::string line = line_of(c.line, 'n');
    ASSERT_TRUE((*file)->write_line(line));
    EXPECT_EQ((*file)->size(), c.expected_size);
    EXPECT_EQ(read_file(path), (c.keeps_old_content ? old : std::string()) + line);
  }
}

TEST(LogFile, LineAfterAnOversizedLineStartsANewFile) {
  TempFolder folder;
  auto path = folder.path() / "Velloscape.log";
  auto file = LogFile::open(path);
  ASSERT_TRUE(file);
  ASSERT_TRUE((*file)->write_line(line_of(50000, 'a')));
  ASSERT_TRUE((*file)->write_line(line_of(20, 'b')));
  EXPECT_EQ(read_file(path), line_of(20, 'b'));
}

TEST(LogFile, RunsAppendToTheSameFile) {
  TempFolder folder;
  auto path = folder.path() / "Velloscape.log";
  for (char run : {'1', '2'}) {
    auto file = LogFile::open(path);
    ASSERT_TRUE(file);
    ASSERT_TRUE((*file)->write_line(line_of(10, run)));
  }
  EXPECT_EQ(read_file(path), line_of(10, '1') + line_of(10, '2'));
}

TEST(LogFile, FailedLinesStayPendingAndGoOutInFrontOfTheNext) {
  TempFolder folder;
  auto logs = folder.path() / "logs";
  std::filesystem::create_directories(logs);
  auto path = logs / "Velloscape.log";
  write_file(path, std::string(39990, 'o'));
  auto file = LogFile::open(path);
  ASSERT_TRUE(file);
  // Without its folder the file cannot be begun anew.
  std::filesystem::remove_all(logs);
  EXPECT_FALSE((*file)->write_line(line_of(20, 'a')));
  EXPECT_FALSE((*file)->write_line(line_of(20, 'b')));
  EXPECT_EQ((*file)->pending_bytes(), 40u);
  std::filesystem::create_directories(logs);
  ASSERT_TRUE((*file)->write_line(line_of(20, 'c')));
  EXPECT_EQ((*file)->pending_bytes(), 0u);
  EXPECT_EQ(read_file(path), line_of(20, 'a') + line_of(20, 'b') + line_of(20, 'c'));
}

TEST(LogFile, IsNotInheritedByStartedPrograms) {
  TempFolder folder;
  const std::vector<int> before = inheritable_descriptors();
  auto file = LogFile::open(folder.path() / "Velloscape.log");
  ASSERT_TRUE(file);
  ASSERT_TRUE((*file)->write_line(line_of(10, 'a')));
  EXPECT_EQ(inheritable_descriptors(), before);
}

TEST(LogFile, OpenFailsWhenTheFolderIsMissing) {
  TempFolder folder;
  EXPECT_FALSE(LogFile::open(folder.path() / "missing" / "Velloscape.log"));
}

TEST(LogFileName, ReplacesTheExtension) {
  EXPECT_EQ(log_file_name("Velloscape"), "Velloscape.log");
  EXPECT_EQ(log_file_name("My.App"), "My.log");
}

TEST(LogFolder, FollowsXdgDataHomeElseHome) {
  const char* saved_xdg = std::getenv("XDG_DATA_HOME");
  const char* saved_home = std::getenv("HOME");
  std::string xdg = saved_xdg ? saved_xdg : "", home = saved_home ? saved_home : "";
  ::setenv("XDG_DATA_HOME", "/data/x", 1);
  EXPECT_EQ(log_folder("com.example.app").value(), "/data/x/com.example.app/logs");
  ::setenv("XDG_DATA_HOME", "relative", 1);
  ::setenv("HOME", "/home/u", 1);
  EXPECT_EQ(log_folder("com.example.app").value(), "/home/u/.local/share/com.example.app/logs");
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(log_folder("com.example.app").value(), "/home/u/.local/share/com.example.app/logs");
  saved_xdg ? ::setenv("XDG_DATA_HOME", xdg.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
  saved_home ? ::setenv("HOME", home.c_str(), 1) : ::unsetenv("HOME");
}

TEST(FileSink, WritesStandardOutputAndFileAndReportsFailures) {
  TempFolder folder;
  auto logs = folder.path() / "logs";
  std::filesystem::create_directories(logs);
  auto path = logs / "Velloscape.log";
  auto file = LogFile::open(path);
  ASSERT_TRUE(file);
  FileSink sink(std::move(*file));

  testing::internal::CaptureStdout();
  sink.write(Level::info, "alpha", "beta");
  flush_standard_output();
  std::string out = testing::internal::GetCapturedStdout();
  std::regex line(R"(\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[alpha\]\[INFO\] beta\n)");
  EXPECT_TRUE(std::regex_match(out, line)) << out;
  EXPECT_EQ(read_file(path), out);

  // A file that cannot be reopened: the line still reaches standard output,
  // the failure is reported on standard error, and the line is written later.
  std::filesystem::remove_all(logs);
  {
    // Force a reopen by filling the file past the limit.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    sink.write(Level::warn, "t", std::string(40000, 'x'));
    flush_standard_output();
    std::string lost = testing::internal::GetCapturedStdout();
    std::string report = testing::internal::GetCapturedStderr();
    EXPECT_GT(lost.size(), 40000u);
    EXPECT_TRUE(report.starts_with("Error performing logging.\n\tattempted to log: xxx")) << report.substr(0, 60);
    EXPECT_NE(report.find("\n\tlogging error: "), std::string::npos);
  }
  std::filesystem::create_directories(logs);
  testing::internal::CaptureStdout();
  sink.write(Level::error, "t", "after");
  flush_standard_output();
  testing::internal::GetCapturedStdout();
  std::string content = read_file(path);
  EXPECT_TRUE(content.ends_with("[t][ERROR] after\n"));
  EXPECT_NE(content.find("[t][WARN] xxx"), std::string::npos);
}

}  // namespace
}  // namespace velloscape::platform::log
