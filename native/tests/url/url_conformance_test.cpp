// Runs the URL Standard's conformance table (data/urltestdata.json, from the
// web-platform-tests project) through our parser and compares every component it gives.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/url/url.hpp"

namespace velloscape::platform::url {
namespace {

// Cases whose input we knowingly answer differently, with the reason. Each must
// still fail here, so that the list shrinks when the cause goes away.
const std::map<std::string, std::string> known_differences = {
    // libidn2 follows IDNA2008, which disallows symbols such as U+2603 SNOWMAN;
    // the URL Standard's UTS #46 processing allows them.
    {"ftp://%e2%98%83", "libidn2 refuses the symbol U+2603 that UTS #46 allows"},
    {"https://%e2%98%83", "libidn2 refuses the symbol U+2603 that UTS #46 allows"},
};

// The table holds lone UTF-16 surrogates, which a browser turns into U+FFFD
// before parsing; the JSON reader refuses them, so they are replaced first.
std::string replace_lone_surrogates(const std::string& text) {
  const auto escape_at = [&](std::size_t i) -> int {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
    return std::stoi(text.substr(i + 2, 4), nullptr, 16);
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    const int unit = escape_at(i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const int next = escape_at(i + 6);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        out.append(text, i, 12);
        i += 11;
      } else {
        out += "\\uFFFD";
        i += 5;
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      out += "\\uFFFD";
      i += 5;
    } else {
      out.append(text, i, 2);  // any escape, so an escaped backslash is not read twice
      ++i;
    }
  }
  return out;
}

constexpr const char* table_path = VELLOSCAPE_TEST_DATA_DIR "/urltestdata.json";

nlohmann::json load_table() {
  std::ifstream in(table_path);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  return nlohmann::json::parse(replace_lone_surrogates(text));
}

// Compares one case; returns the differences as text, empty when it passes.
std::string check_case(const nlohmann::json& c) {
  std::optional<Url> result;
  if (c["base"].is_string()) {
    const auto base = parse(c["base"].get<std::string>());
    if (base) result = parse(c["input"].get<std::string>(), &*base);
  } else {
    result = parse(c["input"].get<std::string>());
  }
  if (c.value("failure", false)) {
    return result ? "parsed as " + result->href() + " but should fail" : "";
  }
  if (!result) return "failed to parse";
  const std::pair<const char*, std::string> actual[] = {
      {"href", result->href()},
      {"protocol", result->protocol()},
      {"username", result->username},
      {"password", result->password},
      {"host", result->host_serialized()},
      {"hostname", result->hostname()},
      {"port", result->port_string()},
      {"pathname", result->pathname()},
      {"search", result->search()},
      {"hash", result->hash()},
      {"origin", result->origin()},
  };
  std::string diff;
  for (const auto& [key, value] : actual) {
    if (!c.contains(key)) continue;
    const auto expected = c[key].get<std::string>();
    if (value != expected)
      diff += std::string(key) + ": got \"" + value + "\", want \"" + expected + "\"; ";
  }
  return diff;
}

TEST(UrlConformance, EveryCaseMatchesExceptTheListedDifferences) {
  ASSERT_TRUE(std::ifstream(table_path).good()) << "cannot read " << table_path;
  const auto table = load_table();
  ASSERT_TRUE(table.is_array());
  int cases = 0, failed = 0;
  for (const auto& c : table) {
    if (!c.is_object()) continue;  // section comments
    ++cases;
    const auto input = c["input"].get<std::string>();
    const auto diff = check_case(c);
    const auto skipped = known_differences.find(input);
    if (skipped != known_differences.end()) {
      EXPECT_FALSE(diff.empty()) << "listed as a known difference but now passes: " << input;
      continue;
    }
    if (!diff.empty()) {
      ++failed;
      ADD_FAILURE() << "input " << nlohmann::json(input).dump() << " base " << c["base"].dump()
                    << ": " << diff;
    }
  }
  EXPECT_GT(cases, 500);
  EXPECT_EQ(failed, 0);
}

}  // namespace
}  // namespace velloscape::platform::url
