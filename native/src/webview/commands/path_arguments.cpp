/*
 * Reads string path arguments through the shared argument reader, then refuses any whose byte
 * length exceeds max_path_bytes with an invalid-args message naming the key. Errors from the
 * reader itself pass through unchanged.
 */
#include "webview/commands/path_arguments.hpp"

#include <fmt/format.h>

namespace velloscape::webview::commands {

namespace {

// Shared by both single-path readers, so their refusals read the same.
std::string too_long(const Invocation& call, std::string_view key, std::size_t bytes) {
  return arguments::invalid_args(
      call, key,
      fmt::format("a path of {} bytes is longer than the {} bytes allowed", bytes, max_path_bytes));
}

}  // namespace

std::expected<std::string, std::string> read_path(const Invocation& call, std::string_view key) {
  auto path = read_argument_as<std::string>(call, key);
  // The length is measured in bytes, not characters; exactly max_path_bytes is still accepted.
  if (path && path->size() > max_path_bytes)
    return std::unexpected(too_long(call, key, path->size()));
  return path;
}

std::expected<std::optional<std::string>, std::string> read_optional_path(const Invocation& call,
                                                                          std::string_view key) {
  auto path = read_optional_argument<std::string>(call, key);
  // An absent argument or a reader error passes through; only a present string is measured.
  if (path && *path && (*path)->size() > max_path_bytes) {
    return std::unexpected(too_long(call, key, (*path)->size()));
  }
  return path;
}

std::expected<std::vector<std::string>, std::string> read_paths(const Invocation& call,
                                                                std::string_view key) {
  auto paths = read_argument_as<std::vector<std::string>>(call, key);
  // A reader error is returned as it is.
  if (!paths) return paths;
  // The separators that join the parts count, so a million empty parts are as
  // long as a million separators.
  std::size_t joined = paths->empty() ? 0 : paths->size() - 1;
  // For ["a", "bc"] the total is 1 separator + 1 + 2 = 4; an empty list totals 0.
  for (const auto& path : *paths) joined += path.size();
  if (joined > max_path_bytes) {
    return std::unexpected(arguments::invalid_args(
        call, key,
        fmt::format("the paths take {} bytes joined, more than the {} bytes allowed", joined,
                    max_path_bytes)));
  }
  return paths;
}

}  // namespace velloscape::webview::commands
