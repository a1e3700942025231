/*
 * Tests the GTK log facility. After setup, the program's own records and GLib records, structured
 * or not, reach both standard output and the log file in the same form. GLib debug and info
 * records pass only for domains named in G_MESSAGES_DEBUG, while warnings always pass. A log
 * folder that cannot be created ends the process with a message. The fixture moves XDG_DATA_HOME
 * into a temporary folder and restores both variables afterwards.
 */
#include "platform/webview/log_facility.hpp"

#include "platform/log/log.hpp"
#include "platform/log/standard_output.hpp"
#include "support/environment.hpp"
#include "support/nginx_server.hpp"
#include "webview/fake_app.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

namespace velloscape::platform::webview {
namespace {

class LogFacilityTest : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* value = std::getenv("XDG_DATA_HOME")) saved = value;
    if (const char* value = std::getenv("G_MESSAGES_DEBUG")) saved_debug = value;
    test::set_env("XDG_DATA_HOME", data.path().c_str());
    test::unset_env("G_MESSAGES_DEBUG");
    app.app_context.identifier = "com.example.test";
    app.app_context.product_name = "Velloscape";
  }
  void TearDown() override {
    log::install_sink(nullptr);
    saved ? test::set_env("XDG_DATA_HOME", saved->c_str()) : test::unset_env("XDG_DATA_HOME");
    saved_debug ? test::set_env("G_MESSAGES_DEBUG", saved_debug->c_str())
                : test::unset_env("G_MESSAGES_DEBUG");
  }

  std::string log_content() {
    std::ifstream in(data.path() / "com.example.test" / "logs" / "Velloscape.log");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::optional<std::string> saved;
  std::optional<std::string> saved_debug;
  test::TempFolder data;
  test::FakeApp app;
};

TEST_F(LogFacilityTest, CreatesTheFolderAndLogsOwnAndGlibRecords) {
  LogFacility facility;
  // This is set before setup so the WebKit debug record below passes; the Gtk warning would pass
  // regardless.
  test::set_env("G_MESSAGES_DEBUG", "WebKit");
  // Capture starts before setup, so everything the facility prints from its start can be compared
  // with the file.
  testing::internal::CaptureStdout();
  facility.setup(app);
  log::write(log::Level::trace, "velloscape::shell", "accept error: gone");
  g_log("Gtk", G_LOG_LEVEL_WARNING, "unstructured %d", 1);
  g_log_structured("WebKit", G_LOG_LEVEL_DEBUG, "MESSAGE", "structured %d", 2);
  // Standard output is flushed before the capture is taken; records still held in a buffer would
  // otherwise be missing and break the equality with the file.
  log::flush_standard_output();
  std::string out = testing::internal::GetCapturedStdout();
  std::string content = log_content();
  EXPECT_EQ(out, content);
  // Each record ends with "][domain][LEVEL] message\n". Whatever precedes the first "]" is not
  // checked.
  EXPECT_NE(content.find("][velloscape::shell][TRACE] accept error: gone\n"), std::string::npos);
  EXPECT_NE(content.find("][Gtk][WARN] unstructured 1\n"), std::string::npos);
  EXPECT_NE(content.find("][WebKit][DEBUG] structured 2\n"), std::string::npos);
}

// GLib's debug and info records are noise on the terminal unless the user asks
// for their domain in G_MESSAGES_DEBUG; warnings always pass.
TEST_F(LogFacilityTest, GlibDebugRecordsPassOnlyWhenAskedFor) {
  LogFacility facility;
  testing::internal::CaptureStdout();
  facility.setup(app);
  g_log_structured("GLib-GIO", G_LOG_LEVEL_DEBUG, "MESSAGE", "quiet %d", 1);
  g_log("Gtk", G_LOG_LEVEL_INFO, "quiet %d", 2);
  g_log("Gtk", G_LOG_LEVEL_WARNING, "loud %d", 3);
  // The variable changes after setup, and the next WebKit debug record passes, so the facility
  // reads it for each record. GLib-GIO stays quiet because only WebKit is named, and "all" then
  // lets Gdk through.
  test::set_env("G_MESSAGES_DEBUG", "WebKit");
  g_log_structured("WebKit", G_LOG_LEVEL_DEBUG, "MESSAGE", "asked %d", 4);
  g_log_structured("GLib-GIO", G_LOG_LEVEL_DEBUG, "MESSAGE", "quiet %d", 5);
  test::set_env("G_MESSAGES_DEBUG", "all");
  g_log("Gdk", G_LOG_LEVEL_DEBUG, "asked %d", 6);
  log::flush_standard_output();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("quiet"), std::string::npos) << out;
  EXPECT_NE(out.find("][Gtk][WARN] loud 3\n"), std::string::npos) << out;
  EXPECT_NE(out.find("][WebKit][DEBUG] asked 4\n"), std::string::npos) << out;
  EXPECT_NE(out.find("][Gdk][DEBUG] asked 6\n"), std::string::npos) << out;
  EXPECT_EQ(out, log_content());
}

TEST_F(LogFacilityTest, FolderThatCannotBeMadeEndsTheProcess) {
  // A regular file put where the data folder should be makes creating the log folder beneath it
  // fail.
  std::ofstream(data.path() / "file") << "x";
  test::set_env("XDG_DATA_HOME", (data.path() / "file").c_str());
  LogFacility facility;
  EXPECT_DEATH(facility.setup(app), "error while running the application: failed to create the log folder");
}

}  // namespace
}  // namespace velloscape::platform::webview
