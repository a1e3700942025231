/*
 * Tests the POSIX log facility. Setup creates the log folder, and records from trace to error
 * reach standard output and the file identically. The toolkit's own logging is routed through the
 * app exactly once. A data folder path that is a regular file ends the process. LogFacilityFixture
 * supplies the temporary data folder and the restored environment.
 */
#include "webview/log_facility.hpp"

#include "platform/log/log.hpp"
#include "platform/log/standard_output.hpp"
#include "webview/log_facility_fixture.hpp"

#include <gtest/gtest.h>

namespace velloscape::webview {
namespace {

using LogFacilityTest = test::LogFacilityFixture;

TEST_F(LogFacilityTest, CreatesTheFolderLogsEveryLevelAndRoutesTheToolkitsRecords) {
  LogFacility facility;
  testing::internal::CaptureStdout();
  facility.setup(app);
  platform::log::write(platform::log::Level::trace, "velloscape::shell", "accept error: gone");
  platform::log::write(platform::log::Level::error, "velloscape::proxy", "second line");
  platform::log::flush_standard_output();
  std::string out = testing::internal::GetCapturedStdout();
  std::string content = log_content();
  EXPECT_EQ(out, content);
  EXPECT_NE(content.find("][velloscape::shell][TRACE] accept error: gone\n"), std::string::npos);
  EXPECT_NE(content.find("][velloscape::proxy][ERROR] second line\n"), std::string::npos);
  // FakeApp counts its routing calls, and one setup must route exactly once.
  EXPECT_EQ(app.toolkit_log_routings, 1);
}

TEST_F(LogFacilityTest, FolderThatCannotBeMadeEndsTheProcess) {
  std::ofstream(data.path() / "file") << "x";
  test::set_env("XDG_DATA_HOME", (data.path() / "file").c_str());
  LogFacility facility;
  EXPECT_DEATH(facility.setup(app),
               "error while running the application: failed to create the log folder");
}

}  // namespace
}  // namespace velloscape::webview
