#pragma once
// The shell's argument reader: one argument of a call, under its key at the top
// level of the payload object, decoded to the type the command takes, or the
// text the page receives. Every command reads its arguments here, the
// program's own and the shell's, so a missing or mistyped argument is answered
// in one form: "invalid args `{key}` for command `{command}`: {inner}".

#include "webview/invocation.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace velloscape::webview {

// A position given by the page, as {"x": number, "y": number}.
struct PointArgument {
  double x = 0;
  double y = 0;
};

namespace arguments {

// What a JSON value was, as the argument errors name it: "null", "sequence",
// "map", "boolean `true`", "integer `5`", "floating point `1.5`", "string \"a\"".
std::string found_kind(const nlohmann::json& value);

// "invalid type: {found}, expected {expected}".
std::string invalid_type(const nlohmann::json& found, std::string_view expected);

// Decoding one JSON value into T: the value, or the inner text of the error.
std::expected<std::string, std::string> decode(const nlohmann::json& value,
                                               std::type_identity<std::string>);
std::expected<bool, std::string> decode(const nlohmann::json& value, std::type_identity<bool>);
std::expected<double, std::string> decode(const nlohmann::json& value, std::type_identity<double>);
std::expected<std::uint8_t, std::string> decode(const nlohmann::json& value,
                                                std::type_identity<std::uint8_t>);
std::expected<std::uint32_t, std::string> decode(const nlohmann::json& value,
                                                 std::type_identity<std::uint32_t>);
std::expected<std::int64_t, std::string> decode(const nlohmann::json& value,
                                                std::type_identity<std::int64_t>);
std::expected<PointArgument, std::string> decode(const nlohmann::json& value,
                                                 std::type_identity<PointArgument>);
std::expected<nlohmann::json, std::string> decode(const nlohmann::json& value,
                                                  std::type_identity<nlohmann::json>);
std::expected<std::vector<std::uint8_t>, std::string> decode(
    const nlohmann::json& value, std::type_identity<std::vector<std::uint8_t>>);

template <class T>
std::expected<std::vector<T>, std::string> decode(const nlohmann::json& value,
                                                  std::type_identity<std::vector<T>>) {
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<T> items;
  items.reserve(value.size());
  for (const auto& element : value) {
    auto item = decode(element, std::type_identity<T>{});
    if (!item) return std::unexpected(item.error());
    items.push_back(std::move(*item));
  }
  return items;
}

// The value under `key`, or the full error text: the payload is raw bytes, or
// (unless `optional`) the key is absent. An optional key that is absent or
// null gives nullptr.
std::expected<const nlohmann::json*, std::string> find(const Invocation& invocation,
                                                       std::string_view key, bool optional);

// The invalid-args text around an inner text.
std::string invalid_args(const Invocation& invocation, std::string_view key,
                         std::string_view inner);

}  // namespace arguments

// The argument under `key`, decoded as T.
template <class T>
std::expected<T, std::string> read_argument_as(const Invocation& invocation, std::string_view key) {
  auto found = arguments::find(invocation, key, false);
  if (!found) return std::unexpected(found.error());
  auto decoded = arguments::decode(**found, std::type_identity<T>{});
  if (!decoded) return std::unexpected(arguments::invalid_args(invocation, key, decoded.error()));
  return std::move(*decoded);
}

// An argument the page may leave out: absent or null gives nothing.
template <class T>
std::expected<std::optional<T>, std::string> read_optional_argument(const Invocation& invocation,
                                                                    std::string_view key) {
  auto found = arguments::find(invocation, key, true);
  if (!found) return std::unexpected(found.error());
  if (!*found) return std::optional<T>();
  auto decoded = arguments::decode(**found, std::type_identity<T>{});
  if (!decoded) return std::unexpected(arguments::invalid_args(invocation, key, decoded.error()));
  return std::optional<T>(std::move(*decoded));
}

// The string argument under `key`, as the program's own commands read theirs.
std::expected<std::string, std::string> read_argument(const Invocation& invocation,
                                                      std::string_view key);

}  // namespace velloscape::webview
