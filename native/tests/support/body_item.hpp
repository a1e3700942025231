#pragma once
// A body's pieces as the tests write and compare them: the bytes, or the text of
// the error that cut the body short.

#include "platform/http/client.hpp"

#include <expected>
#include <optional>
#include <string>
#include <utility>

namespace velloscape::test {

using BodyItem = std::expected<std::string, std::string>;

// Nullopt once the body has ended.
inline std::optional<BodyItem> body_item(platform::http::BodyPiece piece) {
  if (!piece) return BodyItem(std::unexpected(std::move(piece.error().text)));
  if (!*piece) return std::nullopt;
  return BodyItem(std::move(**piece));
}

inline platform::http::BodyPiece body_piece(BodyItem item) {
  if (!item) return std::unexpected(platform::http::Error{platform::http::ErrorKind::body, std::move(item.error())});
  return std::move(*item);
}

}  // namespace velloscape::test
