/*
 * Checks where log files go on Linux: under XDG_DATA_HOME when it is an absolute path, otherwise
 * under HOME's ".local/share", then the identifier and "logs".
 */
#include "platform/log/log_file.hpp"

#include "support/environment.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace velloscape::platform::log {
namespace {

TEST(LogFolder, FollowsXdgDataHomeElseHome) {
  const char* saved_xdg = std::getenv("XDG_DATA_HOME");
  const char* saved_home = std::getenv("HOME");
  std::string xdg = saved_xdg ? saved_xdg : "", home = saved_home ? saved_home : "";
  test::set_env("XDG_DATA_HOME", "/data/x");
  EXPECT_EQ(log_folder("com.example.app").value(), "/data/x/com.example.app/logs");
  // A relative XDG_DATA_HOME is passed over just as an unset one is, so the folder falls back to
  // HOME.
  test::set_env("XDG_DATA_HOME", "relative");
  test::set_env("HOME", "/home/u");
  EXPECT_EQ(log_folder("com.example.app").value(), "/home/u/.local/share/com.example.app/logs");
  test::unset_env("XDG_DATA_HOME");
  EXPECT_EQ(log_folder("com.example.app").value(), "/home/u/.local/share/com.example.app/logs");
  // Puts back the values saved at the start, unsetting any that were absent, so later tests see
  // the environment unchanged.
  saved_xdg ? test::set_env("XDG_DATA_HOME", xdg.c_str()) : test::unset_env("XDG_DATA_HOME");
  saved_home ? test::set_env("HOME", home.c_str()) : test::unset_env("HOME");
}

}  // namespace
}  // namespace velloscape::platform::log
