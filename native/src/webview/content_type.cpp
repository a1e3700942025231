// Known file signatures first, then the extension.
#include "webview/content_type.hpp"

#include <array>
#include <cstring>

namespace velloscape::webview {

namespace {

// A table entry matches when the body holds bytes at offset, e.g. offset 8 with four bytes
// compares body bytes 8 to 11.
struct Signature {
  std::size_t offset;
  std::string_view bytes;
  std::string_view type;
};

using namespace std::string_view_literals;

// Leading bytes of common images, audio, video, archives, fonts, documents and
// executables. A match whose type is text/plain is not taken.
constexpr std::array signatures{
    Signature{0, "\xFF\xD8\xFF"sv, "image/jpeg"},
    Signature{0, "\x89PNG\r\n\x1A\n"sv, "image/png"},
    Signature{0, "GIF87a"sv, "image/gif"},
    Signature{0, "GIF89a"sv, "image/gif"},
    Signature{8, "WEBP"sv, "image/webp"},
    Signature{0, "BM"sv, "image/bmp"},
    Signature{0, "II*\0"sv, "image/tiff"},
    Signature{0, "MM\0*"sv, "image/tiff"},
    Signature{0, "\0\0\1\0"sv, "image/x-icon"},
    Signature{4, "ftypavif"sv, "image/avif"},
    Signature{4, "ftypheic"sv, "image/heif"},
    Signature{0, "8BPS"sv, "image/vnd.adobe.photoshop"},
    Signature{4, "ftypM4A"sv, "audio/m4a"},
    Signature{4, "ftypqt"sv, "video/quicktime"},
    Signature{4, "ftyp"sv, "video/mp4"},
    Signature{0, "\x1A\x45\xDF\xA3"sv, "video/webm"},
    Signature{0, "FLV"sv, "video/x-flv"},
    Signature{8, "AVI "sv, "video/x-msvideo"},
    Signature{8, "WAVE"sv, "audio/x-wav"},
    Signature{0, "ID3"sv, "audio/mpeg"},
    Signature{0, "fLaC"sv, "audio/x-flac"},
    Signature{0, "OggS"sv, "audio/ogg"},
    Signature{0, "MThd"sv, "audio/midi"},
    Signature{0, "PK\3\4"sv, "application/zip"},
    Signature{0, "\x1F\x8B"sv, "application/gzip"},
    Signature{0, "BZh"sv, "application/x-bzip2"},
    Signature{0, "7z\xBC\xAF\x27\x1C"sv, "application/x-7z-compressed"},
    Signature{0, "Rar!\x1A\x07"sv, "application/vnd.rar"},
    Signature{0,
              "\xFD"
              "7zXZ\0"sv,
              "application/x-xz"},
    Signature{0, "\x28\xB5\x2F\xFD"sv, "application/zstd"},
    Signature{257, "ustar"sv, "application/x-tar"},
    Signature{0, "wOFF"sv, "application/font-woff"},
    Signature{0, "wOF2"sv, "application/font-woff2"},
    Signature{0, "\0\1\0\0\0"sv, "application/font-sfnt"},
    Signature{0, "OTTO"sv, "application/font-sfnt"},
    Signature{0, "%PDF"sv, "application/pdf"},
    Signature{0, "{\\rtf"sv, "application/rtf"},
    Signature{0, "%!PS"sv, "application/postscript"},
    Signature{0, "SQLite format 3\0"sv, "application/vnd.sqlite3"},
    Signature{0, "\0asm"sv, "application/wasm"},
    Signature{0,
              "\x7F"
              "ELF"sv,
              "application/x-executable"},
    Signature{0, "MZ"sv, "application/vnd.microsoft.portable-executable"},
    Signature{0, "\xCA\xFE\xBA\xBE"sv, "application/java-vm"},
};

// The extension is whatever follows the last dot in the whole path, so "dir.v2/file" yields
// "v2/file", which falls back to text/html.
std::string_view type_by_extension(std::string_view path) {
  auto dot = path.rfind('.');
  // A path without any dot, such as a route like "/settings", is served as HTML.
  if (dot == std::string_view::npos) return "text/html";
  std::string_view extension = path.substr(dot + 1);
  struct Entry {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr Entry table[] = {
      {"bin", "application/octet-stream"},
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  };
  // Matching is exact and case-sensitive, so "STYLE.CSS" is not found and is served as text/html.
  for (const auto& entry : table) {
    if (entry.extension == extension) return entry.type;
  }
  return "text/html";
}

}  // namespace

std::string asset_content_type(std::string_view path, std::string_view body) {
  // SVG is text and has no byte signature, so it skips the table and is typed by its extension;
  // only a lower-case ".svg" is detected.
  bool svg = path.size() >= 4 && path.substr(path.size() - 4) == ".svg";
  if (!svg) {
    // The table is scanned in order and the first match wins, so an entry listed before a more
    // general one sharing its prefix takes precedence.
    for (const auto& signature : signatures) {
      // The size check comes first so that substr stays in range; e.g. the entry at offset 257
      // needs a body of at least 262 bytes.
      if (body.size() >= signature.offset + signature.bytes.size() &&
          body.substr(signature.offset, signature.bytes.size()) == signature.bytes &&
          signature.type != "text/plain") {
        return std::string(signature.type);
      }
    }
  }
  // A body with no matching signature, such as a script, is typed by its path, e.g. "app.js" gives
  // text/javascript.
  return std::string(type_by_extension(path));
}

}  // namespace velloscape::webview
