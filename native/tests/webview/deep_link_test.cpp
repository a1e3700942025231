/*
 * Checks which launch arguments the deep-link facility takes as its current link. The FakeApp
 * supplies the arguments and the accepted scheme, setup runs the facility, and the result is read
 * both through the registered get_current command and from current_json. The single new-url event
 * must carry the same value.
 */
#include "webview/deep_link.hpp"

#include "webview/fake_app.hpp"

#include <gtest/gtest.h>

namespace velloscape::webview {
namespace {

// What get_current answers through the registered shell command.
nlohmann::json call_get_current(test::FakeApp& app) {
  // This sentinel stays if the responder is never called, so a command that gives no answer fails
  // the comparison instead of passing as null.
  nlohmann::json answer = "unanswered";
  // at() throws if setup registered no such command, which fails the test instead of calling an
  // empty function.
  auto command = app.commands.at("plugin:deep-link|get_current");
  command(Invocation{"plugin:deep-link|get_current", nlohmann::json::object(), &app,
                     Responder([&](CommandAnswer a) { answer = a.value(); })});
  return answer;
}

TEST(DeepLink, OnlyASoleLinkOfTheSchemeIsTaken) {
  // Each case lists argv with the program path first. The expected value is null when no link is
  // taken, for example when another argument follows the link, or when the scheme only starts with
  // velloscape.
  struct Case {
    std::vector<std::string> arguments;
    nlohmann::json current;
  } cases[] = {
      {{"/usr/bin/velloscape", "velloscape://play?x=1"}, {"velloscape://play?x=1"}},
      {{"/usr/bin/velloscape", "VELLOSCAPE://play/a?x=1#f"}, {"velloscape://play/a?x=1#f"}},
      {{"/usr/bin/velloscape", "velloscape:watch"}, {"velloscape:watch"}},
      {{"/usr/bin/velloscape", "velloscape://play?x=1", "--extra"}, nullptr},
      {{"/usr/bin/velloscape"}, nullptr},
      {{"/usr/bin/velloscape", "https://example.com/"}, nullptr},
      {{"/usr/bin/velloscape", "not a url"}, nullptr},
      {{"/usr/bin/velloscape", "velloscapex://a"}, nullptr},
      {{"/usr/bin/velloscape", "/relative/path"}, nullptr},
  };
  for (const auto& c : cases) {
    test::FakeApp app;
    app.app_context.deep_link_schemes = {"velloscape"};
    app.args = c.arguments;
    DeepLinkFacility facility;
    facility.setup(app);
    // Labels each failure with the first argument after the program path, or "(none)" for a bare
    // launch.
    SCOPED_TRACE(c.arguments.size() > 1 ? c.arguments[1] : "(none)");
    EXPECT_EQ(call_get_current(app), c.current);
    EXPECT_EQ(facility.current_json(), c.current);
    // A taken link must be announced exactly once, under the new-url event and with the same JSON;
    // a refused one is never announced.
    if (c.current.is_null()) {
      EXPECT_TRUE(app.emitted.empty());
    } else {
      ASSERT_EQ(app.emitted.size(), 1u);
      EXPECT_EQ(app.emitted[0].first, "deep-link://new-url");
      EXPECT_EQ(app.emitted[0].second, c.current);
    }
  }
}

}  // namespace
}  // namespace velloscape::webview
