/*
 * Checks the POSIX path rules against tables of expected answers. Each row of the first table goes
 * through basename, dirname, extname, is_absolute and normalize. Folder rows go through is_within,
 * and lists of parts go through join and through resolve from the working folder /work/dir. One
 * rules object is fetched at namespace scope and shared by every test, so the tests rely on it
 * keeping no state between calls. The last test checks that a path of 100000 cancelling steps and
 * a base name of 1048576 bytes still give the right answers.
 */
#include "webview/commands/path_rules.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace velloscape::webview::commands {
namespace {

const PathRules& rules = posix_path_rules();

// basename and dirname cut the text without cleaning it, so "/home//user///x" keeps "/home//user"
// and "a/./b/../c" keeps "a/./b/..". normalize collapses slashes, drops "." and lets ".." cancel
// the name before it. At the root ".." stays at "/", so "/../../x" becomes "/x", while a relative
// path keeps its leading ".." as in "../../x". An empty path normalizes to ".".
TEST(PosixPathRules, SingleArgumentOperations) {
  struct Case {
    const char* path;
    const char* basename;
    const char* dirname;
    const char* extname;
    bool absolute;
    const char* normalized;
  } cases[] = {
      {"/home/user/file.txt", "file.txt", "/home/user", ".txt", true, "/home/user/file.txt"},
      {"/home/user/dir/", "dir", "/home/user", "", true, "/home/user/dir"},
      {"/home//user///x", "x", "/home//user", "", true, "/home/user/x"},
      {"file", "file", ".", "", false, "file"},
      {"a/b", "b", "a", "", false, "a/b"},
      {"/", "", "/", "", true, "/"},
      {"//", "", "/", "", true, "/"},
      {"", "", ".", "", false, "."},
      {".", ".", ".", "", false, "."},
      {"..", "..", ".", "", false, ".."},
      {"/a", "a", "/", "", true, "/a"},
      {".bashrc", ".bashrc", ".", "", false, ".bashrc"},
      {"archive.tar.gz", "archive.tar.gz", ".", ".gz", false, "archive.tar.gz"},
      {"name.", "name.", ".", ".", false, "name."},
      {"a/./b/../c", "c", "a/./b/..", "", false, "a/c"},
      {"../../x", "x", "../..", "", false, "../../x"},
      {"/../../x", "x", "/../..", "", true, "/x"},
      {"a/../..", "..", "a/..", "", false, ".."},
      {"a/..", "..", "a", "", false, "."},
      {"./", ".", ".", "", false, "."},
      {"dir.d/file", "file", "dir.d", "", false, "dir.d/file"},
      {"caf\xC3\xA9.mp4", "caf\xC3\xA9.mp4", ".", ".mp4", false, "caf\xC3\xA9.mp4"},
  };
  for (const auto& c : cases) {
    // nullopt asks for no suffix to be removed, so every row compares the full last component.
    EXPECT_EQ(rules.basename(c.path, std::nullopt), c.basename) << c.path;
    EXPECT_EQ(rules.dirname(c.path), c.dirname) << c.path;
    // The extension starts at the last dot of the base name: "archive.tar.gz" gives only ".gz",
    // "name." gives ".", and a name whose only dot leads, ".bashrc", has none.
    EXPECT_EQ(rules.extname(c.path), c.extname) << c.path;
    EXPECT_EQ(rules.is_absolute(c.path), c.absolute) << c.path;
    EXPECT_EQ(rules.normalize(c.path), c.normalized) << c.path;
  }
}

// Containment is by whole components: "/home/user" starts with the text "/home/u" yet is outside
// it. A folder holds itself, and "/" holds every absolute path.
TEST(PosixPathRules, IsWithinAFolder) {
  struct Case {
    const char* folder;
    const char* path;
    bool within;
  } cases[] = {
      {"/home/u", "/home/u", true},
      {"/home/u", "/home/u/a/b", true},
      {"/home/u", "/home/user", false},
      {"/home/u", "/home", false},
      {"/home/u", "/etc/passwd", false},
      {"/", "/etc", true},
      {"/", "/", true},
      {"/home/u/a", "/home/u", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rules.is_within(c.folder, c.path), c.within) << c.folder << " " << c.path;
  }
}

TEST(PosixPathRules, BasenameLeavesOutAGivenSuffix) {
  EXPECT_EQ(rules.basename("/a/movie.mp4", ".mp4"), "movie");
  // Only the exact suffix is removed, so "mp4" without its dot leaves the dot behind.
  EXPECT_EQ(rules.basename("/a/movie.mp4", "mp4"), "movie.");
  EXPECT_EQ(rules.basename("/a/movie.mp4/", ".mp4"), "movie");
  // A suffix equal to the whole base name is kept, so the answer is never empty.
  EXPECT_EQ(rules.basename("/a/.mp4", ".mp4"), ".mp4");  // never the whole name
  EXPECT_EQ(rules.basename("/a/movie.mkv", ".mp4"), "movie.mkv");
  EXPECT_EQ(rules.basename("/a/movie.mp4", ""), "movie.mp4");
}

// join skips empty parts, normalizes the result and gives "." for no parts at all. resolve starts
// from the working folder and starts over at each absolute part, so {"/x", "y", "/z", "w"} gives
// "/z/w". Climbing stops at the root, so four ".." from /work/dir reach "/" and give "/x".
TEST(PosixPathRules, JoinAndResolve) {
  using Parts = std::vector<std::string>;
  struct Case {
    Parts parts;
    const char* joined;
    const char* resolved;  // from the working folder /work/dir
  } cases[] = {
      {{"a", "b", "c.txt"}, "a/b/c.txt", "/work/dir/a/b/c.txt"},
      {{"/a", "b/", "/c"}, "/a/b/c", "/c"},
      {{"/a", "../b"}, "/b", "/b"},
      {{"a", "", "b"}, "a/b", "/work/dir/a/b"},
      {{}, ".", "/work/dir"},
      {{""}, ".", "/work/dir"},
      {{"..", ".."}, "../..", "/"},
      {{"../../../../x"}, "../../../../x", "/x"},
      {{"/x", "y", "/z", "w"}, "/x/y/z/w", "/z/w"},
      {{"a/", "/"}, "a", "/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rules.join(c.parts), c.joined);
    EXPECT_EQ(rules.resolve(c.parts, "/work/dir"), c.resolved);
  }
  // A working folder of "/" yields "/a", not "//a".
  EXPECT_EQ(rules.resolve(Parts{"a"}, "/"), "/a");
}

TEST(PosixPathRules, DeepAndLongPathsStayLinear) {
  std::string deep;
  // Each "a/../" cancels itself, so 100000 of them leave only the final "end".
  for (int i = 0; i < 100000; ++i) deep += "a/../";
  EXPECT_EQ(rules.normalize(deep + "end"), "end");
  std::string long_name(1 << 20, 'x');
  // The ".bin" suffix is cut from a base name of 1 << 20 = 1048576 'x' bytes plus the suffix.
  EXPECT_EQ(rules.basename("/" + long_name + ".bin", ".bin"), long_name);
}

}  // namespace
}  // namespace velloscape::webview::commands
