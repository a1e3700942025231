/*
 * Settles IPC calls and reads their string arguments. A Responder shares one State among all its
 * copies, so however many copies answer, only the first answer reaches deliver. read_argument
 * looks a key up in the call's JSON payload and, when that fails, builds an error text naming the
 * key and the command, describing a wrong value through found_kind and float_text.
 */
#include "platform/webview/invocation.hpp"

#include <fmt/format.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <string>

namespace velloscape::platform::webview {

// Held through a shared pointer so every copy of a Responder sees the same answered flag.
struct Responder::State {
  Deliver deliver;
  std::atomic<bool> answered{false};
};

Responder::Responder(Deliver deliver) : state_(std::make_shared<State>()) {
  state_->deliver = std::move(deliver);
}

void Responder::answer(CommandAnswer answer) const {
  // exchange sets the flag and returns its old value in one atomic step, so of two threads
  // answering at once only one sees false and delivers.
  if (state_->answered.exchange(true)) return;  // every call settles exactly once
  state_->deliver(std::move(answer));
}

namespace {

// Rust-style display of a float: the shortest digits that read back as the same
// value, written out without an exponent and padded with zeros (1e23 is
// "100000000000000000000000.0", not its exact binary value), and always a
// decimal point for finite values ("1.0", "0.1").
std::string float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Scientific notation without a precision gives the shortest round-trip digits.
  char buffer[64];
  // Example: 0.1 gives "1e-01", digits "1", exponent -1, point 0, so the first branch writes
  // "0.1"; 123.45 gives "1.2345e+02", point 3, and the last branch splits it into "123.45".
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
  std::string text;
  if (scientific.front() == '-') {
    text += '-';
    scientific.remove_prefix(1);
  }
  std::size_t e = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e)) {
    if (c != '.') digits += c;
  }
  // std::stoi accepts the sign that to_chars writes after the 'e', as in "+23".
  int exponent = std::stoi(std::string(scientific.substr(e + 1)));
  // The decimal point stands after `point` digits.
  long point = static_cast<long>(exponent) + 1;
  auto count = static_cast<long>(digits.size());
  if (point <= 0) {
    text += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (point >= count) {
    text += digits + std::string(static_cast<std::size_t>(point - count), '0') + ".0";
  } else {
    text += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  return text;
}

// Names the JSON type of a rejected value for error texts, quoting booleans and numbers, e.g.
// integer `5` or floating point `1.5`.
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
  // A call whose payload is raw bytes has no keys, so every string argument is refused up front.
  if (std::holds_alternative<std::vector<std::uint8_t>>(invocation.payload)) {
    return invalid_args(fmt::format(
        "command {} expected a value for key {} but the IPC call used a bytes payload",
        invocation.command, key));
  }
  const auto& payload = std::get<nlohmann::json>(invocation.payload);
  auto missing = [&] {
    return invalid_args(fmt::format("command {} missing required key {}", invocation.command, key));
  };
  // A payload that is not an object reports the key as missing rather than as a type error.
  if (!payload.is_object()) return missing();
  auto found = payload.find(key);
  if (found == payload.end()) return missing();
  if (!found->is_string()) {
    return invalid_args(fmt::format("invalid type: {}, expected a string", found_kind(*found)));
  }
  return found->get<std::string>();
}

}  // namespace velloscape::platform::webview
