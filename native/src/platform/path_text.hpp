#pragma once
// Paths from text and back. The program's text is UTF-8, but on Windows a
// path made from a narrow string reads it in the ANSI code page, so a
// non-ASCII name would be garbled: every path made from text (above all the
// page's) goes through path_from_utf8.

#include <filesystem>
#include <string>
#include <string_view>

namespace velloscape::platform {

// The path named by UTF-8 text; invalid UTF-8 counts as U+FFFD.
std::filesystem::path path_from_utf8(std::string_view text);

// The path as UTF-8 text, for messages and command lines. What has no Unicode
// form (invalid bytes on Linux, unpaired surrogates on Windows) becomes U+FFFD.
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace velloscape::platform
