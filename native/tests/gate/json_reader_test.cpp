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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    auto document = read_json(c.text);
    EXPECT_EQ(document ? document->dump() : "error: " + document.error(), c.result);
  }
}

}  // namespace
}  // namespace velloscape::gate
