/*
 * Implements the resource table: ids come from a counter, entries live in a map ordered by id, and
 * the error texts for an unknown id or a wrong kind are built here for get, close and the typed
 * lookups.
 */
#include "webview/commands/resource_table.hpp"

#include <fmt/format.h>

#include <limits>

namespace velloscape::webview::commands {

namespace {

std::string with_article(std::string_view noun) {
  // Only a lowercase vowel as the first letter picks "an": "image" gives "an image", "tray icon"
  // gives "a tray icon".
  bool vowel =
      !noun.empty() && std::string_view("aeiou").find(noun.front()) != std::string_view::npos;
  return fmt::format("{} {}", vowel ? "an" : "a", noun);
}

}  // namespace

std::string unknown_resource_text(ResourceId id) {
  return fmt::format("resource id {} not found: never created or already closed", id);
}

std::string wrong_kind_text(ResourceId id, std::string_view actual, std::string_view expected) {
  return fmt::format("resource id {} is {}, not {}", id, with_article(actual),
                     with_article(expected));
}

std::expected<ResourceId, std::string> ResourceTable::add(std::shared_ptr<Resource> resource) {
  if (exhausted_)
    return std::unexpected(std::string("the shell's resource table has run out of ids"));
  ResourceId id = next_id_;
  // The largest id is still handed out; only the add after it fails, so a count started at the
  // maximum gives exactly one more id.
  if (next_id_ == std::numeric_limits<ResourceId>::max()) {
    exhausted_ = true;
  } else {
    ++next_id_;
  }
  resources_.emplace(id, std::move(resource));
  return id;
}

std::expected<std::shared_ptr<Resource>, std::string> ResourceTable::get(ResourceId id) const {
  auto found = resources_.find(id);
  if (found == resources_.end()) return std::unexpected(unknown_resource_text(id));
  return found->second;
}

std::expected<void, std::string> ResourceTable::close(ResourceId id) {
  auto found = resources_.find(id);
  if (found == resources_.end()) return std::unexpected(unknown_resource_text(id));
  // Out of the table before the object goes: its destructor may use the table.
  auto resource = std::move(found->second);
  resources_.erase(found);
  resource.reset();
  return {};
}

void ResourceTable::clear() {
  // Moving the map out first leaves the table empty while destructors run, so any destructor that
  // looks into it sees no half-removed entries; erasing from the end frees the highest, newest id
  // first.
  auto resources = std::move(resources_);
  resources_.clear();
  while (!resources.empty()) {
    auto last = std::prev(resources.end());
    auto resource = std::move(last->second);
    resources.erase(last);
    resource.reset();
  }
}

}  // namespace velloscape::webview::commands
