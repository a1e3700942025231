#pragma once
// Paths the page hands to the shell's commands, read with a bound on their
// length: path operations walk the whole text on the main thread, and an error
// text quotes it back, so a page cannot hold the window with megabytes of path.

#include "webview/argument_reader.hpp"

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloscape::webview::commands {

// The longest path a command takes, in bytes (Windows' long paths are 32767
// characters; Linux' are 4096 bytes).
inline constexpr std::size_t max_path_bytes = 32768;

// The string under `key`, refused past max_path_bytes: "invalid args `{key}` for
// command `{command}`: a path of {n} bytes is longer than the 32768 bytes allowed".
std::expected<std::string, std::string> read_path(const Invocation& call, std::string_view key);
std::expected<std::optional<std::string>, std::string> read_optional_path(const Invocation& call,
                                                                          std::string_view key);
// A list of paths, refused when they take more than max_path_bytes joined by
// one separator each: "… the paths take {n} bytes joined, more than …".
std::expected<std::vector<std::string>, std::string> read_paths(const Invocation& call,
                                                                std::string_view key);

}  // namespace velloscape::webview::commands
