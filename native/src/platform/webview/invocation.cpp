#include "platform/webview/invocation.hpp"

#include <fmt/format.h>

#include <atomic>
#include <charconv>
#include <cmath>

namespace velloscape::platform::webview {

struct Responder::State {
  Deliver deliver;
  std::atomic<bool> answered{false};
};

Responder::Responder(Deliver deliver) : state_(std::make_shared<State>()) {
  state_->deliver = std::move(deliver);
}

void Responder::answer(CommandAnswer answer) const {
  if (state_->answered.exchange(true)) return;  // every call settles exactly once
  state_->deliver(std::move(answer));
}

namespace {

// Rust-style display of a float: shortest round-trip digits, never an exponent,
// and always a decimal point for finite values ("1.0", "0.1", "1e21" as digits).
std::string float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Without a precision, fixed notation gives the shortest text that reads back the same.
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text(buffer, end);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string found_kind(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    case nlohmann::json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case nlohmann::json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
      return fmt::format("floating point `{}`", float_text(value.get<double>()));
    default: return "unknown";
  }
}

}  // namespace

std::expected<std::string, std::string> read_argument(const Invocation& invocation,
                                                      std::string_view key) {
  auto invalid_args = [&](const std::string& inner) {
    return std::unexpected(
        fmt::format("invalid args `{}` for command `{}`: {}", key, invocation.command, inner));
  };
  if (std::holds_alternative<std::vector<std::uint8_t>>(invocation.payload)) {
    return invalid_args(fmt::format(
        "command {} expected a value for key {} but the IPC call used a bytes payload",
        invocation.command, key));
  }
  const auto& payload = std::get<nlohmann::json>(invocation.payload);
  auto missing = [&] {
    return invalid_args(fmt::format("command {} missing required key {}", invocation.command, key));
  };
  if (!payload.is_object()) return missing();
  auto found = payload.find(key);
  if (found == payload.end()) return missing();
  if (!found->is_string()) {
    return invalid_args(fmt::format("invalid type: {}, expected a string", found_kind(*found)));
  }
  return found->get<std::string>();
}

}  // namespace velloscape::platform::webview
