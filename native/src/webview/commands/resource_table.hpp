#pragma once
// The shell's table of live native objects the page holds by number: images,
// menus and their items, tray icons. The creating command answers the id; the
// page hands it back to every command on that object and frees it with
// "plugin:resources|close". Ids count up from 1 and are never reused, so a
// closed id can never reach a newer object. Main thread only.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velloscape::webview::commands {

using ResourceId = std::uint32_t;

class Resource {
 public:
  virtual ~Resource() = default;
  // What the object is, for error texts: "image", "menu", "tray icon".
  virtual std::string_view kind() const = 0;
};

// "resource id 7 not found: never created or already closed".
std::string unknown_resource_text(ResourceId id);
// "resource id 7 is a menu item, not an image".
std::string wrong_kind_text(ResourceId id, std::string_view actual, std::string_view expected);

class ResourceTable {
 public:
  ResourceTable() = default;
  ResourceTable(const ResourceTable&) = delete;
  ResourceTable& operator=(const ResourceTable&) = delete;
  ~ResourceTable() { clear(); }

  // Keeps `resource` alive under a new id; fails only when the ids run out.
  std::expected<ResourceId, std::string> add(std::shared_ptr<Resource> resource);

  std::expected<std::shared_ptr<Resource>, std::string> get(ResourceId id) const;

  // The resource as T, or the unknown-id or wrong-kind text (`expected` names T).
  template <class T>
  std::expected<std::shared_ptr<T>, std::string> get_as(ResourceId id,
                                                        std::string_view expected) const {
    auto found = get(id);
    if (!found) return std::unexpected(found.error());
    auto typed = std::dynamic_pointer_cast<T>(*found);
    if (!typed) return std::unexpected(wrong_kind_text(id, (*found)->kind(), expected));
    return typed;
  }

  // Every live resource of type T, in id order.
  template <class T>
  std::vector<std::pair<ResourceId, std::shared_ptr<T>>> all_of() const {
    std::vector<std::pair<ResourceId, std::shared_ptr<T>>> found;
    for (const auto& [id, resource] : resources_) {
      if (auto typed = std::dynamic_pointer_cast<T>(resource))
        found.emplace_back(id, std::move(typed));
    }
    return found;
  }

  // Drops the table's hold on one resource; objects another object still uses
  // (an item inside a menu, the window's menu) live on with their user.
  std::expected<void, std::string> close(ResourceId id);

  // Drops every resource, newest first (the window closed).
  void clear();

  std::size_t size() const { return resources_.size(); }

  // Tests start the count near its end to see the ids run out.
  void set_next_id_for_testing(ResourceId next) { next_id_ = next; }

 private:
  std::map<ResourceId, std::shared_ptr<Resource>> resources_;
  ResourceId next_id_ = 1;
  bool exhausted_ = false;
};

}  // namespace velloscape::webview::commands
