// Reading the "/_videoproxy" query: every text of the 400 answer, and what
// decodes to what.
#include "proxy/video_proxy_query.hpp"

#include <gtest/gtest.h>

namespace velloscape::proxy {
namespace {

struct QueryCase {
  const char* target;
  // Either the query read...
  std::optional<VideoProxyQuery> query;
  // ...or the error text.
  const char* error;
};

VideoProxyQuery read(std::string url, std::optional<std::uint64_t> limit = std::nullopt,
                     std::optional<std::string> token = std::nullopt) {
  return VideoProxyQuery{std::move(url), limit, std::move(token)};
}

TEST(VideoProxyQuery, ReadsTheKeysOrGivesTheExactError) {
  const QueryCase cases[] = {
      // Missing url: nothing, capitals, another key, no "?" at all.
      {"/_videoproxy", std::nullopt, "missing field `url`"},
      {"/_videoproxy?", std::nullopt, "missing field `url`"},
      {"/_videoproxy?URL=http://a/v.mp4&token=t", std::nullopt, "missing field `url`"},
      {"/_videoproxy?token=t&limitBps=5", std::nullopt, "missing field `url`"},
      // Duplicates of the three keys; the check comes before the value is read.
      {"/_videoproxy?url=a&url=b", std::nullopt, "duplicate field `url`"},
      {"/_videoproxy?url=a&token=x&token=x", std::nullopt, "duplicate field `token`"},
      {"/_videoproxy?url=a&limitBps=5&limitBps=x", std::nullopt, "duplicate field `limitBps`"},
      {"/_videoproxy?u%72l=a&url=b", std::nullopt, "duplicate field `url`"},
      // limitBps values.
      {"/_videoproxy?url=a&limitBps=", std::nullopt, "cannot parse integer from empty string"},
      {"/_videoproxy?url=a&limitBps", std::nullopt, "cannot parse integer from empty string"},
      {"/_videoproxy?url=a&limitBps=-5", std::nullopt, "invalid digit found in string"},
      {"/_videoproxy?url=a&limitBps=1.5", std::nullopt, "invalid digit found in string"},
      {"/_videoproxy?url=a&limitBps=+5", std::nullopt, "invalid digit found in string"},
      {"/_videoproxy?url=a&limitBps=%2B", std::nullopt, "invalid digit found in string"},
      {"/_videoproxy?url=a&limitBps=-", std::nullopt, "invalid digit found in string"},
      {"/_videoproxy?url=a&limitBps=5x", std::nullopt, "invalid digit found in string"},
      {"/_videoproxy?url=a&limitBps=18446744073709551616", std::nullopt,
       "number too large to fit in target type"},
      // Scanned from the left: the first fault decides.
      {"/_videoproxy?url=a&limitBps=99999999999999999999x", std::nullopt,
       "number too large to fit in target type"},
      {"/_videoproxy?url=a&limitBps=x99999999999999999999", std::nullopt, "invalid digit found in string"},
      // The first failure ends the reading, before a missing url is noticed.
      {"/_videoproxy?limitBps=abc", std::nullopt, "invalid digit found in string"},
      {"/_videoproxy?limitBps=abc&url=a&url=b", std::nullopt, "invalid digit found in string"},
      // Accepted queries.
      {"/_videoproxy?url=a&limitBps=%2B5", read("a", 5), nullptr},
      {"/_videoproxy?url=a&limitBps=0", read("a", 0), nullptr},
      {"/_videoproxy?url=a&limitBps=000", read("a", 0), nullptr},
      {"/_videoproxy?url=a&limitBps=18446744073709551615", read("a", UINT64_MAX), nullptr},
      {"/_videoproxy?url=a", read("a"), nullptr},
      {"/_videoproxy?url=&token=", read("", std::nullopt, ""), nullptr},
      {"/_videoproxy?url&token", read("", std::nullopt, ""), nullptr},
      {"/_videoproxy?x=1&x=2&url=a&URL=b&Token=c", read("a"), nullptr},
      {"/_videoproxy?&&url=a&&token=t&", read("a", std::nullopt, "t"), nullptr},
      {"/_videoproxy?url=a%20b", read("a b"), nullptr},
      {"/_videoproxy?url=a+b", read("a b"), nullptr},
      {"/_videoproxy?url=http%3A%2F%2Fh%2Fv.mp4%3Fx%3D1%26y%3D2&token=a%2Bb%3D",
       read("http://h/v.mp4?x=1&y=2", std::nullopt, "a+b="), nullptr},
      // Only the first "=" splits; invalid UTF-8 becomes U+FFFD; a stray "%" stays.
      {"/_videoproxy?url=a=b&token=%FF%25zz%", read("a=b", std::nullopt, "\xEF\xBF\xBD%zz%"), nullptr},
      // Only the first "?" starts the query.
      {"/_videoproxy?url=a?b", read("a?b"), nullptr},
  };
  for (const auto& c : cases) {
    auto result = read_video_proxy_query(c.target);
    if (c.error) {
      ASSERT_FALSE(result.has_value()) << c.target;
      EXPECT_EQ(result.error(), c.error) << c.target;
    } else {
      ASSERT_TRUE(result.has_value()) << c.target << ": " << result.error();
      EXPECT_EQ(*result, *c.query) << c.target;
    }
  }
}

TEST(VideoProxyQuery, FieldsAreMatchedByExactSpelling) {
  EXPECT_EQ(video_proxy_query_field("url"), VideoProxyQueryField::url);
  EXPECT_EQ(video_proxy_query_field("limitBps"), VideoProxyQueryField::limit_bps);
  EXPECT_EQ(video_proxy_query_field("token"), VideoProxyQueryField::token);
  for (const char* other : {"URL", "limitbps", "LimitBps", "Token", "url ", "", "tokens"}) {
    EXPECT_EQ(video_proxy_query_field(other), VideoProxyQueryField::other) << other;
  }
}

}  // namespace
}  // namespace velloscape::proxy
