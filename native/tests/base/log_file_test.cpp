/*
 * Tests the log file's size limit and its other promises: a non-empty file that a new line would
 * push past 40000 bytes is begun anew and holds only that line, an empty file takes any line
 * whole, later runs append to the same file, the file's descriptor is not inheritable, opening
 * fails without its folder, and the file name takes the extension ".log".
 */
#include "platform/log/log_file.hpp"

#include "base/log_test_files.hpp"
#include "platform/descriptors.hpp"
#include "support/nginx_server.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace velloscape::platform::log {
namespace {

using velloscape::test::TempFolder;

using namespace test_files;

// Worked numbers: 39990 + 20 = 40010 passes 40000, so the file ends holding the 20-byte line
// alone; 39980 + 20 = 40000 only reaches the limit, so the old bytes stay; an empty file has
// nothing to drop, so a 50000-byte line is kept whole.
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

// The 50000-byte line leaves the file past the limit, so the next line, however short, begins a
// new file.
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
  // Each pass opens the file afresh, as a new run would, and the second run's line must follow the
  // first's.
  for (char run : {'1', '2'}) {
    auto file = LogFile::open(path);
    ASSERT_TRUE(file);
    ASSERT_TRUE((*file)->write_line(line_of(10, run)));
  }
  EXPECT_EQ(read_file(path), line_of(10, '1') + line_of(10, '2'));
}

TEST(LogFile, IsNotInheritedByStartedPrograms) {
  TempFolder folder;
  // Any change between this list and the one taken after the write would mean the log file's
  // descriptor passes to started programs.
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

// "My.App" gives "My.log": what follows the last dot is replaced, not appended to.
TEST(LogFileName, ReplacesTheExtension) {
  EXPECT_EQ(log_file_name("Velloscape"), "Velloscape.log");
  EXPECT_EQ(log_file_name("My.App"), "My.log");
}

}  // namespace
}  // namespace velloscape::platform::log
