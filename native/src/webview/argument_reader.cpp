/*
 * Decodes the JSON arguments of a page's call into C++ values and words every failure the way the
 * argument errors read. find locates the value under a key in the invocation's JSON payload, and a
 * decode overload chosen by std::type_identity converts it. When the value does not fit,
 * found_kind and float_text name what was found, and invalid_args wraps that inner text with the
 * key and command. The functions are free and keep no state.
 */
#include "webview/argument_reader.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace velloscape::webview {

namespace {

using json = nlohmann::json;

// Rust-style display of a float: the shortest digits that read back as the same
// value, written out without an exponent and padded with zeros (1e23 is
// "100000000000000000000000.0", not its exact binary value), and always a
// decimal point for finite values ("1.0", "0.1").
std::string float_text(double value) {
  // NaN and the infinities have no digits to place, so they are written as words before to_chars
  // runs.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Scientific notation without a precision gives the shortest round-trip digits.
  char buffer[64];
  // Worked through for 0.001: to_chars gives "1e-03", digits become "1", exponent is -3 and point
  // is -2, so the first branch below writes "0." plus two zeros plus "1".
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
  std::string text;
  if (scientific.front() == '-') {
    text += '-';
    scientific.remove_prefix(1);
  }
  // The mantissa digits are collected without their point, and the signed exponent after 'e'
  // ("e+02", "e-03") says where the point goes.
  std::size_t e = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = std::stoi(std::string(scientific.substr(e + 1)));
  // The decimal point stands after `point` digits.
  long point = static_cast<long>(exponent) + 1;
  auto count = static_cast<long>(digits.size());
  // A value below 1 gets leading zeros. A whole number gets trailing zeros and ".0" (1e+02: digits
  // "1", point 3, gives "100.0"). Otherwise the point goes inside the digits (1.5e+00 gives
  // "1.5").
  if (point <= 0) {
    text += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (point >= count) {
    text += digits + std::string(static_cast<std::size_t>(point - count), '0') + ".0";
  } else {
    text += digits.substr(0, static_cast<std::size_t>(point)) + "." +
            digits.substr(static_cast<std::size_t>(point));
  }
  return text;
}

// An integer in [low, high] named `expected` ("u32"): a float is the wrong
// type, an integer outside the range the wrong value.
template <class T>
std::expected<T, std::string> decode_integer(const json& value, std::string_view expected) {
  // A range failure is worded as a wrong value and names the number found: 300 for u8 gives
  // "invalid value: integer `300`, expected u8".
  auto out_of_range = [&] {
    return std::unexpected(
        fmt::format("invalid value: {}, expected {}", arguments::found_kind(value), expected));
  };
  // Unsigned is tested first because the library also reports non-negative integers as
  // is_number_integer. Reading them as uint64_t keeps values above INT64_MAX intact for the
  // comparison.
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return out_of_range();
    return static_cast<T>(number);
  }
  // For an unsigned T any negative number is out of range, so -1 for u8 is a wrong value, not a
  // wrong type.
  if (value.is_number_integer()) {
    auto number = value.get<std::int64_t>();
    if constexpr (std::is_unsigned_v<T>) {
      if (number < 0 || static_cast<std::uint64_t>(number) > std::numeric_limits<T>::max())
        return out_of_range();
    } else {
      if (number < std::numeric_limits<T>::min() || number > std::numeric_limits<T>::max())
        return out_of_range();
    }
    return static_cast<T>(number);
  }
  // Floats, even whole ones such as 1.0, and every non-number are the wrong type.
  return std::unexpected(arguments::invalid_type(value, expected));
}

}  // namespace

namespace arguments {

// Names the value's kind and, for scalars, the value itself. A string is dumped with its quotes
// and escapes, and invalid UTF-8 is replaced instead of throwing.
std::string found_kind(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    case json::value_t::string:
      return fmt::format("string {}", value.dump(-1, ' ', false, json::error_handler_t::replace));
    case json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case json::value_t::number_float:
      return fmt::format("floating point `{}`", float_text(value.get<double>()));
    default:
      return "unknown";
  }
}

std::string invalid_type(const json& found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found_kind(found), expected);
}

std::expected<std::string, std::string> decode(const json& value, std::type_identity<std::string>) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

std::expected<bool, std::string> decode(const json& value, std::type_identity<bool>) {
  if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

std::expected<double, std::string> decode(const json& value, std::type_identity<double>) {
  // Any number passes, integers included, converted to double; only non-numbers are refused.
  if (!value.is_number()) return std::unexpected(invalid_type(value, "f64"));
  return value.get<double>();
}

std::expected<std::uint8_t, std::string> decode(const json& value,
                                                std::type_identity<std::uint8_t>) {
  return decode_integer<std::uint8_t>(value, "u8");
}

std::expected<std::uint32_t, std::string> decode(const json& value,
                                                 std::type_identity<std::uint32_t>) {
  return decode_integer<std::uint32_t>(value, "u32");
}

std::expected<std::int64_t, std::string> decode(const json& value,
                                                std::type_identity<std::int64_t>) {
  return decode_integer<std::int64_t>(value, "i64");
}

std::expected<PointArgument, std::string> decode(const json& value,
                                                 std::type_identity<PointArgument>) {
  // Fields are checked in order, x then y, and the first failure is returned; other members of the
  // object are ignored. A string x gives "invalid type: string "a", expected f64".
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct Position"));
  PointArgument point;
  for (auto [field, target] : {std::pair{"x", &point.x}, std::pair{"y", &point.y}}) {
    auto found = value.find(field);
    if (found == value.end()) return std::unexpected(fmt::format("missing field `{}`", field));
    auto number = decode(*found, std::type_identity<double>{});
    if (!number) return std::unexpected(number.error());
    *target = *number;
  }
  return point;
}

// Hands back a copy of the value whatever its type, null included; nothing is refused.
std::expected<json, std::string> decode(const json& value, std::type_identity<json>) {
  return value;
}

std::expected<std::vector<std::uint8_t>, std::string> decode(
    const json& value, std::type_identity<std::vector<std::uint8_t>>) {
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
  // The vector is sized up front and filled by index, so i stays below value.size().
  std::vector<std::uint8_t> bytes(value.size());
  std::size_t i = 0;
  for (const auto& element : value) {
    // The common case first: a small unsigned integer.
    if (element.is_number_unsigned() && element.get<std::uint64_t>() <= 255) {
      bytes[i++] = static_cast<std::uint8_t>(element.get<std::uint64_t>());
      continue;
    }
    // Anything else, such as a negative, a float or a non-number, goes through the u8 decoder for
    // its error text. The first bad element ends the decode, and its position is not reported.
    auto byte = decode(element, std::type_identity<std::uint8_t>{});
    if (!byte) return std::unexpected(byte.error());
    bytes[i++] = *byte;
  }
  return bytes;
}

std::string invalid_args(const Invocation& invocation, std::string_view key,
                         std::string_view inner) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, invocation.command, inner);
}

std::expected<const json*, std::string> find(const Invocation& invocation, std::string_view key,
                                             bool optional) {
  // A bytes payload carries no keys, so every lookup fails, optional ones too.
  if (std::holds_alternative<std::vector<std::uint8_t>>(invocation.payload)) {
    return std::unexpected(invalid_args(
        invocation, key,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                    invocation.command, key)));
  }
  const auto& payload = std::get<json>(invocation.payload);
  const json* value = nullptr;
  // A payload that is not an object is treated as having no keys.
  if (payload.is_object()) {
    if (auto found = payload.find(key); found != payload.end()) value = &*found;
  }
  // For an optional key, absent and null both succeed with nullptr. A required key that is present
  // but null is returned here and fails later in decode as "invalid type: null, expected ...".
  if (optional) return value && !value->is_null() ? value : nullptr;
  if (!value) {
    return std::unexpected(
        invalid_args(invocation, key,
                     fmt::format("command {} missing required key {}", invocation.command, key)));
  }
  return value;
}

}  // namespace arguments

// Same as read_argument_as<std::string>: a missing key or a non-string value gives the full
// invalid-args text.
std::expected<std::string, std::string> read_argument(const Invocation& invocation,
                                                      std::string_view key) {
  return read_argument_as<std::string>(invocation, key);
}

}  // namespace velloscape::webview
