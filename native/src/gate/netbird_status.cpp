#include "gate/netbird_status.hpp"

#include "gate/json_reader.hpp"
#include "gate/text_decoding.hpp"
#include "platform/process/command_interpreter.hpp"
#include "platform/process/process.hpp"
#include "platform/utf8.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>

namespace velloscape::gate {

namespace {

namespace process = platform::process;

constexpr int NETBIRD_STATUS_TIMEOUT_SECS = 2;

std::expected<nlohmann::json, std::string> parse_document(const std::string& raw_output) {
  return read_json(platform::to_valid_utf8(raw_output));
}

// A document only when the interpreter started, ended with 0 and printed one;
// its failures never reach the page.
boost::asio::awaitable<std::optional<nlohmann::json>> fallback_document() {
  // The same command line once more, through the command interpreter, which
  // searches for the tool its own way.
  const process::ProgramCall call = process::through_command_interpreter("netbird status --json");
  auto started = process::RunningProgram::start(call.program, call.args);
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
    std::string error_text = platform::to_valid_utf8(output->standard_error);
    co_return std::unexpected("NetBird daemon status error: " + std::string(trim_white_space(error_text)));
  }
  auto document = parse_document(output->standard_output);
  if (!document) co_return std::unexpected("Failed to parse NetBird output: " + document.error());
  co_return std::move(*document);
}

}  // namespace velloscape::gate
