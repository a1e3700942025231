#include "platform/url/form_urlencoded.hpp"

#include <gtest/gtest.h>

namespace velloscape::platform::url {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(FormUrlencoded, DecodesNameValuePairs) {
  const struct {
    const char* input;
    Pairs expected;
  } table[] = {
      {"", {}},
      {"&&", {}},
      {"a=1&b=2&a=3", {{"a", "1"}, {"b", "2"}, {"a", "3"}}},
      {"flag&=v&k=", {{"flag", ""}, {"", "v"}, {"k", ""}}},
      {"a=b=c", {{"a", "b=c"}}},
      {"a+b=c+d%2B", {{"a b", "c d+"}}},
      {"url=https%3A%2F%2Fcdn.example%2Fv.mp4%3Fa%3D1%26b%3D2&token=t0k&limitBps=5000",
       {{"url", "https://cdn.example/v.mp4?a=1&b=2"}, {"token", "t0k"}, {"limitBps", "5000"}}},
      {"bad=%zz%4", {{"bad", "%zz%4"}}},
      {"e=%C3%A9&raw=\xC3\xA9", {{"e", "\xC3\xA9"}, {"raw", "\xC3\xA9"}}},
      {"ff=%FF&cut=%E2%82x", {{"ff", "\xEF\xBF\xBD"}, {"cut", "\xEF\xBF\xBDx"}}},
      {"%EF%BB%BFbom=1",
       {{"\xEF\xBB\xBF"
         "bom",
         "1"}}},
  };
  for (const auto& c : table) EXPECT_EQ(parse_form_urlencoded(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace velloscape::platform::url
