#pragma once
#include <nlohmann/json.hpp>

#include <span>
#include <string>

namespace velloscape::shell {

// The mean of the processors' usage figures: summed as 32-bit floats in
// processor order from negative zero, divided by the count as a 32-bit float.
// No processors give NaN.
float mean_cpu_load(std::span<const float> usage);

// The JSON text of a 32-bit figure: the shortest decimal that reads back as the
// same float (not the digits of its double); "null" when it is NaN or infinite.
std::string float_json_text(float value);

// The same figure as a JSON value, for answers that go through the JSON writer:
// a whole number as an integer, any other as the double nearest to the float's
// shortest decimal. The writer then prints that decimal, except for the rare
// double (about one in 700) for which its shortest-digit search falls short and
// prints a few more digits of the same double; the page reads the same number
// either way. Null when the figure is NaN or infinite.
nlohmann::json float_json_number(float value);

}  // namespace velloscape::shell
