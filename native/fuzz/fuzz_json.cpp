// The JSON reader: a document it accepts is no deeper than its limit and reads
// back the same once written out; a refusal names its line and column.
#include "gate/json_reader.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace gate = velloscape::gate;

namespace {

std::size_t depth(const nlohmann::json& value) {
  std::size_t deepest = 0;
  if (value.is_structured()) {
    for (const auto& item : value) deepest = std::max(deepest, depth(item));
    return deepest + 1;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto document = gate::read_json(input);
  if (!document) {
    const std::string& fault = document.error();
    auto at = fault.rfind(" at line ");
    if (at == std::string::npos || fault.find(" column ", at) == std::string::npos) std::abort();
    return 0;
  }
  if (depth(*document) > gate::JSON_NESTING_LIMIT) std::abort();
  auto again = gate::read_json(document->dump());
  if (!again || *again != *document) std::abort();
  return 0;
}
