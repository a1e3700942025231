#include "webview/page_json.hpp"

#include <gtest/gtest.h>

namespace velloscape::webview {
namespace {

// JSON.stringify writes a lone surrogate as an escape: the call is read with
// U+FFFD in its place; pairs and every other escape are left as they are.
TEST(PageJson, LoneSurrogateEscapesBecomeTheReplacementCharacter) {
  struct Case {
    std::string text;
    std::string read;  // the document's JSON text, or "discarded"
  } cases[] = {
      {R"({"cmd":"get_proxy_port\ud800"})", "{\"cmd\":\"get_proxy_port\xEF\xBF\xBD\"}"},
      {R"({"token":"\udc00x\ud800"})", "{\"token\":\"\xEF\xBF\xBDx\xEF\xBF\xBD\"}"},
      {R"({"a":"\ud83d\ude00"})", "{\"a\":\"\xF0\x9F\x98\x80\"}"},
      {R"({"a":"\ud83d\ud83d\ude00"})", "{\"a\":\"\xEF\xBF\xBD\xF0\x9F\x98\x80\"}"},
      // An escaped backslash before "u" is no escape of a code unit.
      {R"({"a":"\\ud800"})", R"({"a":"\\ud800"})"},
      {R"({"\ud800":1})", "{\"\xEF\xBF\xBD\":1}"},
      {R"(["\u00e9\n\"\ud800"])", "[\"\xC3\xA9\\n\\\"\xEF\xBF\xBD\"]"},
      // Outside strings nothing changes; text that is no JSON stays refused.
      {R"({"a":1} \ud800)", "discarded"},
      {R"({"a":"\ud8)", "discarded"},
      {"", "discarded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto document = parse_page_json(c.text);
    EXPECT_EQ(document.is_discarded() ? "discarded" : document.dump(), c.read);
  }
}

}  // namespace
}  // namespace velloscape::webview
