/*
 * Maps menu kinds and predefined actions to and from the page's names by their position in fixed
 * tables, and keeps the menu tree's shape sound. Containers own their items through shared
 * pointers, while each item points back at its holder through a weak pointer, so insert_items,
 * remove_item and remove_item_at each set or clear parent along with the items vector.
 * insert_items checks every item before it changes anything, so a refused call leaves the menu as
 * it was. describe turns one node into the JSON the page sees and picks the fields by kind.
 */
#include "webview/commands/menu_model.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace velloscape::webview::commands {

namespace {

// Each table's order must match its enum, because lookups turn the index straight into the enum
// value: "check" sits at index 3 and becomes MenuKind::check.
constexpr std::array<std::string_view, 6> kind_names = {"menu",  "submenu",   "item",
                                                        "check", "separator", "predefined"};
// Same order as kind_names; these words appear in error texts through MenuNode::kind.
constexpr std::array<std::string_view, 6> resource_kind_names = {
    "menu", "submenu", "menu item", "check menu item", "menu separator", "predefined menu item"};
constexpr std::array<std::string_view, 10> action_names = {
    "undo",       "redo",     "cut",      "copy",         "paste",
    "select_all", "minimize", "maximize", "close_window", "quit"};
// Parallel to action_names: default_text takes the entry at the action's index.
constexpr std::array<std::string_view, 10> action_texts = {
    "Undo",       "Redo",     "Cut",      "Copy",         "Paste",
    "Select All", "Minimize", "Maximize", "Close Window", "Quit"};

template <class Names>
std::optional<std::size_t> index_of(const Names& names, std::string_view name) {
  // Exact, case-sensitive comparison; the first match wins.
  auto found = std::ranges::find(names, name);
  if (found == names.end()) return std::nullopt;
  // The match's position, e.g. "cut" in action_names gives 2.
  return static_cast<std::size_t>(found - names.begin());
}

}  // namespace

std::optional<MenuKind> menu_kind_named(std::string_view name) {
  auto index = index_of(kind_names, name);
  return index ? std::optional(static_cast<MenuKind>(*index)) : std::nullopt;
}

std::string_view name_of(MenuKind kind) {
  // Indexes the table directly, so kind must be one of the six declared values.
  return kind_names[static_cast<std::size_t>(kind)];
}

std::optional<PredefinedAction> predefined_action_named(std::string_view name) {
  auto index = index_of(action_names, name);
  return index ? std::optional(static_cast<PredefinedAction>(*index)) : std::nullopt;
}

std::string_view name_of(PredefinedAction action) {
  return action_names[static_cast<std::size_t>(action)];
}

std::string_view default_text(PredefinedAction action) {
  return action_texts[static_cast<std::size_t>(action)];
}

std::string_view MenuNode::kind() const {
  return resource_kind_names[static_cast<std::size_t>(kind_)];
}

std::size_t MenuNode::ancestors() const {
  std::size_t count = 0;
  // Follows weak parent links up to the root; a holder that no longer exists ends the count. An
  // item in a submenu that sits in a menu counts 2.
  for (auto above = parent.lock(); above; above = above->parent.lock()) ++count;
  return count;
}

std::size_t MenuNode::levels() const {
  std::size_t below = 0;
  // The deepest branch plus one: an empty submenu gives 1, and a submenu holding a submenu that
  // holds an item gives 3.
  for (const auto& item : items) below = std::max(below, item->levels());
  return below + 1;
}

std::shared_ptr<MenuNode> MenuNode::find(std::string_view wanted) const {
  for (const auto& item : items) {
    // Pre-order: an item is checked, then everything below it, before its later siblings; this
    // node's own id is never compared.
    if (item->id == wanted) return item;
    if (auto found = item->find(wanted)) return found;
  }
  return nullptr;
}

std::expected<void, std::string> insert_items(MenuNode& menu, std::size_t position,
                                              const std::vector<std::shared_ptr<MenuNode>>& items) {
  if (!menu.is_container()) {
    return std::unexpected(
        fmt::format("resource id {} is a {}, not a menu or submenu", menu.rid, menu.kind()));
  }
  // A position equal to the size appends at the end.
  if (position > menu.items.size()) {
    return std::unexpected(fmt::format("position {} is past the end of menu {}, which has {} items",
                                       position, menu.rid, menu.items.size()));
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& item = items[i];
    if (item->menu_kind() == MenuKind::menu) {
      return std::unexpected(fmt::format(
          "resource id {} is a menu and cannot be an item; make it a submenu", item->rid));
    }
    // Walks from menu up through its holders; if the item is menu or any of them, inserting it
    // would close a loop.
    for (const MenuNode* above = &menu; above; above = above->parent.lock().get()) {
      if (above == item.get()) {
        return std::unexpected(fmt::format("submenu {} cannot be put inside itself", item->rid));
      }
    }
    // Any live holder refuses the item, even when that holder is menu itself.
    if (auto holder = item->parent.lock()) {
      return std::unexpected(
          fmt::format("resource id {} is already an item of menu {}; remove it there first",
                      item->rid, holder->rid));
    }
    // Only earlier entries are compared, so the second occurrence is the one reported.
    if (std::any_of(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(i),
                    [&](const auto& earlier) { return earlier == item; })) {
      return std::unexpected(fmt::format("resource id {} is given twice", item->rid));
    }
    // ancestors() + 1 is menu's own level counted from the root. A menu with 2 ancestors is at
    // level 3, so an item of 30 levels reaches 33 > 32 and is refused.
    if (menu.ancestors() + 1 + item->levels() > max_menu_levels) {
      return std::unexpected(
          fmt::format("menus nest at most {} levels deep; resource id {} would go deeper",
                      max_menu_levels, item->rid));
    }
  }
  // Parents are only set after every item has passed, which is what keeps a refusal free of
  // changes.
  for (const auto& item : items) item->parent = menu.weak_from_this();
  menu.items.insert(menu.items.begin() + static_cast<std::ptrdiff_t>(position), items.begin(),
                    items.end());
  return {};
}

std::expected<void, std::string> remove_item(MenuNode& menu, const MenuNode& item) {
  auto found = std::ranges::find_if(
      menu.items, [&](const auto& candidate) { return candidate.get() == &item; });
  // A non-container and an item that is not found get the same message.
  if (!menu.is_container() || found == menu.items.end()) {
    return std::unexpected(
        fmt::format("resource id {} is not an item of menu {}", item.rid, menu.rid));
  }
  (*found)->parent.reset();
  // The node stays alive as long as the caller holds item.
  menu.items.erase(found);
  return {};
}

std::expected<std::shared_ptr<MenuNode>, std::string> remove_item_at(MenuNode& menu,
                                                                     std::size_t position) {
  // Unlike insert_items, a position equal to the size is refused, because nothing is there to
  // remove.
  if (position >= menu.items.size()) {
    return std::unexpected(fmt::format("position {} is past the end of menu {}, which has {} items",
                                       position, menu.rid, menu.items.size()));
  }
  // Copying the pointer keeps the node alive after the erase, so the caller receives it.
  auto removed = menu.items[position];
  removed->parent.reset();
  menu.items.erase(menu.items.begin() + static_cast<std::ptrdiff_t>(position));
  return removed;
}

nlohmann::json describe(const MenuNode& node) {
  nlohmann::json described = {
      {"rid", node.rid}, {"id", node.id}, {"kind", name_of(node.menu_kind())}};
  if (node.has_text()) described["text"] = node.text;
  if (node.has_enabled()) described["enabled"] = node.enabled;
  if (node.menu_kind() == MenuKind::check) described["checked"] = node.checked;
  if (node.has_accelerator()) {
    // Kinds that can take an accelerator always get the key, set to null when there is none, so
    // the page can tell "none" apart from "not applicable".
    described["accelerator"] =
        node.accelerator ? nlohmann::json(to_string(*node.accelerator)) : nlohmann::json(nullptr);
  }
  if (node.menu_kind() == MenuKind::predefined) described["action"] = name_of(node.action);
  // Only the direct items are counted, not those nested below them.
  if (node.is_container()) described["items"] = node.items.size();
  return described;
}

}  // namespace velloscape::webview::commands
