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
    test::set_env("XDG_DATA_HOME", data.path().c_str());
    app.app_context.identifier = "com.example.test";
    app.app_context.product_name = "Velloscape";
  }
  void TearDown() override {
    log::install_sink(nullptr);
    saved ? test::set_env("XDG_DATA_HOME", saved->c_str()) : test::unset_env("XDG_DATA_HOME");
  }

  std::string log_content() {
    std::ifstream in(data.path() / "com.example.test" / "logs" / "Velloscape.log");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::optional<std::string> saved;
  test::TempFolder data;
  test::FakeApp app;
};

TEST_F(LogFacilityTest, CreatesTheFolderAndLogsOwnAndGlibRecords) {
  LogFacility facility;
  testing::internal::CaptureStdout();
  facility.setup(app);
  log::write(log::Level::trace, "velloscape::shell", "accept error: gone");
  g_log("Gtk", G_LOG_LEVEL_WARNING, "unstructured %d", 1);
  g_log_structured("WebKit", G_LOG_LEVEL_DEBUG, "MESSAGE", "structured %d", 2);
  log::flush_standard_output();
  std::string out = testing::internal::GetCapturedStdout();
  std::string content = log_content();
  EXPECT_EQ(out, content);
  EXPECT_NE(content.find("][velloscape::shell][TRACE] accept error: gone\n"), std::string::npos);
  EXPECT_NE(content.find("][Gtk][WARN] unstructured 1\n"), std::string::npos);
  EXPECT_NE(content.find("][WebKit][DEBUG] structured 2\n"), std::string::npos);
}

TEST_F(LogFacilityTest, FolderThatCannotBeMadeEndsTheProcess) {
  std::ofstream(data.path() / "file") << "x";
  test::set_env("XDG_DATA_HOME", (data.path() / "file").c_str());
  LogFacility facility;
  EXPECT_DEATH(facility.setup(app), "error while running the application: failed to create the log folder");
}

}  // namespace
}  // namespace velloscape::platform::webview
