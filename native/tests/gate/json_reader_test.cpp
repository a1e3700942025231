#include "gate/json_reader.hpp"

#include <gtest/gtest.h>

namespace velloscape::gate {
namespace {

std::string nested(std::size_t depth, const std::string& inner = "") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(JsonReader, DocumentsAndFaults) {
  struct Case {
    std::string text;
    std::string result;  // the document's JSON text, or "error: " and the fault
  } cases[] = {
      {" \n{\"b\":[1,{\"d\":null,\"c\":\"x\"}],\"a\":1.5}\n", R"({"a":1.5,"b":[1,{"c":"x","d":null}]})"},
      {"", "error: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column 0"},
      {"\n\n", "error: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 3 column 0"},
      {"{}{}", "error: syntax error while parsing value - unexpected '{'; expected end of input at line 1 column 3"},
      {"hello", "error: syntax error while parsing value - invalid literal; last read: 'h' at line 1 column 1"},
      {nested(128), nested(128)},
      {nested(129), "error: recursion limit exceeded at line 1 column 129"},
      {nested(1'000'000), "error: recursion limit exceeded at line 1 column 129"},
      // Brackets inside strings are no levels.
      {nested(127, R"("[[[[[[\"[[[[")"), nested(127, R"("[[[[[[\"[[[[")")},
      // A fault before the excess level is the one reported.
      {"[x" + nested(200), "error: syntax error while parsing value - invalid literal; last read: '[x' at line 1 column 2"},
      {"{} " + nested(200), "error: syntax error while parsing value - unexpected '['; expected end of input at line 1 column 4"},
      // Numbers beyond double range are a fault of the input, not an exception.
      {R"({"token":"t","n":1e400})", "error: number out of range at line 1 column 22"},
      {"[1,\n-2.5e999]", "error: number out of range at line 2 column 8"},
      {"1e308", "1e+308"},
      {"123456789012345678901234567890", "1.2345678901234568e+29"},
      // A byte-order mark is no white space.
      {"\xEF\xBB\xBF{}", "error: syntax error while parsing value - unexpected byte-order mark; expected '[', '{', or a literal at line 1 column 1"},
      {" \xEF\xBB\xBF{}", "error: syntax error while parsing value - invalid literal; last read: ' \xEF' at line 1 column 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    auto document = read_json(c.text);
    EXPECT_EQ(document ? document->dump() : "error: " + document.error(), c.result);
  }
}

}  // namespace
}  // namespace velloscape::gate
