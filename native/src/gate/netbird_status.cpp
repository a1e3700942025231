#include "gate/netbird_status.hpp"

#include "gate/text_decoding.hpp"
#include "platform/process/process.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <optional>

namespace velloscape::gate {

namespace {

namespace process = platform::process;

constexpr int NETBIRD_STATUS_TIMEOUT_SECS = 2;

// The same command line once more, through the command interpreter, which
// searches for the tool its own way.
#ifdef _WIN32
const std::string interpreter = "cmd";
const std::vector<std::string> interpreter_args = {"/C", "netbird status --json"};
#else
const std::string interpreter = "sh";
const std::vector<std::string> interpreter_args = {"-c", "netbird status --json"};
#endif

// The reader's description of the fault, then where it sits: the line and the
// column (in bytes) of the last character read, or of the end of the input
// when it ended too early (column 0 on an empty last line).
std::string json_error_text(const nlohmann::json::parse_error& error, std::string_view input) {
  std::string_view what = error.what();
  std::string_view description = what;
  if (auto column = what.find(", column "); column != std::string_view::npos) {
    if (auto colon = what.find(": ", column); colon != std::string_view::npos) description = what.substr(colon + 2);
  }
  std::size_t last_read = std::clamp<std::size_t>(error.byte, 1, input.size() + 1);  // 1-based; size + 1 is the end
  bool at_end = last_read > input.size();
  std::string_view before = input.substr(0, last_read - 1);
  std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  std::size_t line_start = before.rfind('\n');
  line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
  std::size_t column = before.size() - line_start + (at_end ? 0 : 1);
  return fmt::format("{} at line {} column {}", description, line, column);
}

std::expected<nlohmann::json, std::string> parse_document(const std::string& raw_output) {
  std::string text = decode_utf8_lossy(raw_output);
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& error) {
    return std::unexpected(json_error_text(error, text));
  }
}

// A document only when the interpreter started, ended with 0 and printed one;
// its failures never reach the page.
boost::asio::awaitable<std::optional<nlohmann::json>> fallback_document() {
  auto started = process::RunningProgram::start(interpreter, interpreter_args);
  if (!started) co_return std::nullopt;
  process::Output output = co_await process::wait_on_pool(std::move(*started));
  if (output.exit_code != 0) co_return std::nullopt;
  auto document = parse_document(output.standard_output);
  if (!document) co_return std::nullopt;
  co_return std::move(*document);
}

}  // namespace

boost::asio::awaitable<platform::CommandAnswer> check_netbird_status() {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(NETBIRD_STATUS_TIMEOUT_SECS);

  auto first = process::RunningProgram::start("netbird", {"status", "--json"});
  if (!first) {
    if (auto document = co_await fallback_document()) co_return std::move(*document);
    co_return std::unexpected("NetBird CLI is not running or unreachable: " + first.error().text);
  }

  // The first run is waited for on the blocking pool; at the deadline it is
  // ended and its result, should one still come, is dropped.
  auto output = co_await process::wait_until(std::move(*first), deadline);
  if (!output) {
    if (auto document = co_await fallback_document()) co_return std::move(*document);
    co_return std::unexpected(std::string("Netbird status check timed out after 2 seconds."));
  }

  if (output->exit_code != 0) {
    std::string error_text = decode_utf8_lossy(output->standard_error);
    co_return std::unexpected("NetBird daemon status error: " + std::string(trim_white_space(error_text)));
  }
  auto document = parse_document(output->standard_output);
  if (!document) co_return std::unexpected("Failed to parse NetBird output: " + document.error());
  co_return std::move(*document);
}

}  // namespace velloscape::gate
