/*
 * Computes the mean processor load and turns a 32-bit figure into JSON text or a JSON value, with
 * NaN and infinities becoming null.
 */
#include "shell/cpu_load.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace velloscape::shell {

float mean_cpu_load(std::span<const float> usage) {
  // A sum of only negative zeros stays -0. An empty span gives -0 / 0, which is NaN.
  float sum = -0.0f;
  for (float figure : usage) sum += figure;
  return sum / static_cast<float>(static_cast<std::uint64_t>(usage.size()));
}

std::string float_json_text(float value) {
  if (!std::isfinite(value)) return "null";
  char text[64];
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

nlohmann::json float_json_number(float value) {
  if (!std::isfinite(value)) return nullptr;
  std::string shortest = float_json_text(value);
  // A whole number is written without a fraction ("100", not "100.0").
  if (shortest.find_first_of(".e") == std::string::npos && !(value == 0.0f && std::signbit(value)))
    return std::stoll(shortest);
  return std::strtod(shortest.c_str(), nullptr);
}

}  // namespace velloscape::shell
