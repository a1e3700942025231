#pragma once
// Reading one JSON document from text that comes from outside (a server's
// answer, a tool's output).
#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <string_view>

namespace velloscape::gate {

// Documents nested deeper than this are refused: the reader and the writer
// recurse per level, and a few hundred kilobytes of "[" would overflow a stack.
constexpr std::size_t JSON_NESTING_LIMIT = 128;

// The document, or the reader's description of the fault followed by
// " at line L column C" (1-based line; column in bytes, 0 when the input ended
// at the start of a line).
std::expected<nlohmann::json, std::string> read_json(std::string_view text);

}  // namespace velloscape::gate
