// What the conformance table does not hold: file: URLs, the program's own
// "velloscape:" links, the text without credentials, and the host cases where
// we route around libidn2's stricter rules.

#include <gtest/gtest.h>

#include "platform/url/url.hpp"

namespace velloscape::platform::url {
namespace {

struct Case {
  const char* input;
  const char* base;      // nullptr: none
  const char* expected;  // nullptr: must fail
};

void check_table(std::initializer_list<Case> table) {
  for (const auto& c : table) {
    std::optional<Url> base;
    if (c.base) {
      base = parse(c.base);
      ASSERT_TRUE(base) << c.base;
    }
    const auto url = parse(c.input, base ? &*base : nullptr);
    if (!c.expected) {
      EXPECT_FALSE(url) << c.input << " parsed as " << url->href();
      continue;
    }
    ASSERT_TRUE(url) << c.input;
    EXPECT_EQ(url->href(), c.expected) << c.input << " against " << (c.base ? c.base : "-");
    // A serialised URL reads back as itself.
    const auto again = parse(url->href());
    ASSERT_TRUE(again) << url->href();
    EXPECT_EQ(again->href(), url->href());
  }
}

TEST(Url, FileUrlsWithDriveLettersHostsAndBackslashes) {
  const char* tmp = "file:///tmp/mock/path";
  check_table({
      {"file:c:\\foo\\bar.html", tmp, "file:///c:/foo/bar.html"},
      {"  File:c|////foo\\bar.html", tmp, "file:///c:////foo/bar.html"},
      {"C|/foo/bar", tmp, "file:///C:/foo/bar"},
      {"/C|\\foo\\bar", tmp, "file:///C:/foo/bar"},
      {"//C|/foo/bar", tmp, "file:///C:/foo/bar"},
      {"//server/file", tmp, "file://server/file"},
      {"\\\\server\\file", tmp, "file://server/file"},
      {"test", tmp, "file:///tmp/mock/test"},
      {"file:test", tmp, "file:///tmp/mock/test"},
      {"///", tmp, "file:///"},
      {"file://localhost/test", nullptr, "file:///test"},
      {"file://LOCALHOST", nullptr, "file:///"},
      {"file://Test", nullptr, "file://test/"},
      {"file:///C:/a/../../..", nullptr, "file:///C:/"},
      {"/..", "file:///C:/a/b", "file:///C:/"},
      {"/c|/foo/bar", "file:///c:/baz/qux", "file:///c:/foo/bar"},
      {"/c:/foo/bar", "file://host/path", "file://host/c:/foo/bar"},
      {"C|#", "file://host/dir/file", "file://host/C:#"},
      {"file:", "file:///test?test#test", "file:///test?test"},
      {"#x", "file:///test?test#test", "file:///test?test#x"},
      {"file:..", "http://www.example.com/test", "file:///"},
      {"file:/.//p", nullptr, "file:////p"},
      {"file://[1::8]/C:/", nullptr, "file://[1::8]/C:/"},
      {"file://%2e%2e/x", nullptr, "file://../x"},
      {"file://a b/", nullptr, nullptr},
  });
}

TEST(Url, ProgramLinksKeepTheirFormWithALowerCaseScheme) {
  check_table({
      {"VELLOSCAPE://play?x=1", nullptr, "velloscape://play?x=1"},
      {"velloscape://Play/A%20b/../c#t", nullptr, "velloscape://Play/c#t"},
      {"velloscape:watch/42?t=3", nullptr, "velloscape:watch/42?t=3"},
      {"velloscape:", nullptr, "velloscape:"},
      {"play?x=1", nullptr, nullptr},
  });
  const auto link = parse("Velloscape://play/video?id=7&t=1#x");
  ASSERT_TRUE(link);
  EXPECT_EQ(link->scheme, "velloscape");
  EXPECT_EQ(link->hostname(), "play");
  EXPECT_EQ(link->pathname(), "/video");
  EXPECT_EQ(link->query, "id=7&t=1");
  EXPECT_EQ(link->origin(), "null");
  const auto opaque = parse("velloscape:watch 42 ?x");
  ASSERT_TRUE(opaque);
  EXPECT_TRUE(opaque->has_opaque_path());
  EXPECT_EQ(opaque->pathname(), "watch 42%20");
}

TEST(Url, CredentialsAreSeparatedAndCanBeLeftOut) {
  const auto url = parse("https://us%65r:p@ss:w@Auth.Example.COM:8443/login?next=/#top");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->username, "us%65r");
  EXPECT_EQ(url->password, "p%40ss%3Aw");
  EXPECT_EQ(url->host_serialized(), "auth.example.com:8443");
  EXPECT_EQ(url->href(), "https://us%65r:p%40ss%3Aw@auth.example.com:8443/login?next=/#top");
  EXPECT_EQ(url->href_without_credentials(), "https://auth.example.com:8443/login?next=/#top");
  EXPECT_EQ(url->origin(), "https://auth.example.com:8443");

  // Moving the user information out (as a login does for its Basic header)
  // leaves a URL that serialises without the "@".
  Url plain = *url;
  plain.username.clear();
  plain.password.clear();
  EXPECT_EQ(plain.href(), url->href_without_credentials());

  const auto default_port = parse("http://u@h:80");
  ASSERT_TRUE(default_port);
  EXPECT_FALSE(default_port->port);
  EXPECT_EQ(default_port->href(), "http://u@h/");
}

TEST(Url, HostsThatLibidn2AloneWouldRefuse) {
  check_table({
      // Hyphens at the edge of a plain ASCII label are allowed in URL hosts.
      {"http://a-.\xC3\xB1.com/", nullptr, "http://a-.xn--ida.com/"},
      {"http://-x.EXAMPLE/", nullptr, "http://-x.example/"},
      // So are names beyond DNS lengths.
      {"http://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.\xC3\xA9/",
       nullptr,
       "http://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.xn--9ca/"},
      {"http://fa\xC3\x9F.de/", nullptr, "http://xn--fa-hia.de/"},
      {"http://xn--a.com/", nullptr, nullptr},
      {"http://\xC3\xB1%00.com/", nullptr, nullptr},
  });
}

}  // namespace
}  // namespace velloscape::platform::url
