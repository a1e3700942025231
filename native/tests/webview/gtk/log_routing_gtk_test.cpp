/*
 * Tests that the app's own records and GLib's records end up in one stream once the log facility
 * is set up. That stream is written the same to standard output as to the log the fixture reads.
 * The fake app runs route_glib_records when route_toolkit_log_records is called on it.
 * G_MESSAGES_DEBUG decides which GLib debug and info records pass.
 */
#include "webview/gtk/facility_forms.hpp"
#include "webview/log_facility.hpp"

#include "platform/log/log.hpp"
#include "platform/log/standard_output.hpp"
#include "webview/log_facility_fixture.hpp"

#include <glib.h>
#include <gtest/gtest.h>

namespace velloscape::webview::gtk {
namespace {

// The shell's application routes the toolkit's records with route_glib_records.
class GlibLogRouting : public test::LogFacilityFixture {
 protected:
  void SetUp() override {
    LogFacilityFixture::SetUp();
    // route_glib_records runs only through the fake app's route_toolkit_log_records, so this must
    // be assigned before any test calls facility.setup.
    app.toolkit_log_routing = route_glib_records;
  }
};

TEST_F(GlibLogRouting, OwnAndGlibRecordsShareTheLog) {
  LogFacility facility;
  // The WebKit record logged below is at debug level, so it can pass only with its domain named
  // here.
  test::set_env("G_MESSAGES_DEBUG", "WebKit");
  // Capture begins before setup so everything the facility writes to standard output is caught.
  testing::internal::CaptureStdout();
  facility.setup(app);
  platform::log::write(platform::log::Level::trace, "velloscape::shell", "accept error: gone");
  g_log("Gtk", G_LOG_LEVEL_WARNING, "unstructured %d", 1);
  g_log_structured("WebKit", G_LOG_LEVEL_DEBUG, "MESSAGE", "structured %d", 2);
  // Buffered output must reach standard output before the capture ends, or the comparison sees a
  // shorter text.
  platform::log::flush_standard_output();
  std::string out = testing::internal::GetCapturedStdout();
  std::string content = log_content();
  EXPECT_EQ(out, content);
  // Each search starts at a closing bracket, so whatever a line holds before the domain is not
  // pinned. A trace level is written as TRACE and a warning as WARN.
  EXPECT_NE(content.find("][velloscape::shell][TRACE] accept error: gone\n"), std::string::npos);
  EXPECT_NE(content.find("][Gtk][WARN] unstructured 1\n"), std::string::npos);
  EXPECT_NE(content.find("][WebKit][DEBUG] structured 2\n"), std::string::npos);
}

// GLib's debug and info records are noise on the terminal unless the user asks
// for their domain in G_MESSAGES_DEBUG; warnings always pass.
TEST_F(GlibLogRouting, GlibDebugRecordsPassOnlyWhenAskedFor) {
  LogFacility facility;
  testing::internal::CaptureStdout();
  facility.setup(app);
  g_log_structured("GLib-GIO", G_LOG_LEVEL_DEBUG, "MESSAGE", "quiet %d", 1);
  g_log("Gtk", G_LOG_LEVEL_INFO, "quiet %d", 2);
  g_log("Gtk", G_LOG_LEVEL_WARNING, "loud %d", 3);
  // Records logged after this point are filtered under the new value. With only WebKit named,
  // GLib-GIO debug stays out, and "all" later lets Gdk's debug through.
  test::set_env("G_MESSAGES_DEBUG", "WebKit");
  g_log_structured("WebKit", G_LOG_LEVEL_DEBUG, "MESSAGE", "asked %d", 4);
  g_log_structured("GLib-GIO", G_LOG_LEVEL_DEBUG, "MESSAGE", "quiet %d", 5);
  test::set_env("G_MESSAGES_DEBUG", "all");
  g_log("Gdk", G_LOG_LEVEL_DEBUG, "asked %d", 6);
  platform::log::flush_standard_output();
  std::string out = testing::internal::GetCapturedStdout();
  // None of records 1, 2 and 5 may appear.
  EXPECT_EQ(out.find("quiet"), std::string::npos) << out;
  EXPECT_NE(out.find("][Gtk][WARN] loud 3\n"), std::string::npos) << out;
  EXPECT_NE(out.find("][WebKit][DEBUG] asked 4\n"), std::string::npos) << out;
  EXPECT_NE(out.find("][Gdk][DEBUG] asked 6\n"), std::string::npos) << out;
  EXPECT_EQ(out, log_content());
}

}  // namespace
}  // namespace velloscape::webview::gtk
