/*
 * A gtest fixture for log facility tests. SetUp saves XDG_DATA_HOME and G_MESSAGES_DEBUG, points
 * the data folder at a temporary folder of the test's own and clears the debug variable. It also
 * names the fake app, so the log lands in <data>/com.example.test/logs/Velloscape.log, which
 * log_content reads back. TearDown removes the installed sink before it puts the variables back.
 */
#pragma once
// The log facility set up in a data folder of the test's own ($XDG_DATA_HOME), with the
// variables it and GLib read put back afterwards.

#include "platform/log/log.hpp"
#include "support/environment.hpp"
#include "support/nginx_server.hpp"
#include "webview/fake_app.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace velloscape::test {

class LogFacilityFixture : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* value = std::getenv("XDG_DATA_HOME")) saved_data = value;
    if (const char* value = std::getenv("G_MESSAGES_DEBUG")) saved_debug = value;
    set_env("XDG_DATA_HOME", data.path().c_str());
    unset_env("G_MESSAGES_DEBUG");
    app.app_context.identifier = "com.example.test";
    app.app_context.product_name = "Velloscape";
  }
  void TearDown() override {
    platform::log::install_sink(nullptr);
    // Only a variable that was set before the test is restored; one that was unset is unset again.
    saved_data ? set_env("XDG_DATA_HOME", saved_data->c_str()) : unset_env("XDG_DATA_HOME");
    saved_debug ? set_env("G_MESSAGES_DEBUG", saved_debug->c_str()) : unset_env("G_MESSAGES_DEBUG");
  }

  std::string log_content() {
    std::ifstream in(data.path() / "com.example.test" / "logs" / "Velloscape.log");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::optional<std::string> saved_data;
  std::optional<std::string> saved_debug;
  TempFolder data;
  FakeApp app;
};

}  // namespace velloscape::test
