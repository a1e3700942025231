// Failures of the log file provoked by removing its folder while it is open,
// which POSIX allows and Windows refuses.
#include "platform/log/log_file.hpp"

#include "platform/log/standard_output.hpp"
#include "base/log_test_files.hpp"
#include "support/nginx_server.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

namespace velloscape::platform::log {
namespace {

using velloscape::test::TempFolder;

using namespace test_files;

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
