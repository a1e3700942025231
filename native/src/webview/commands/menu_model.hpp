#pragma once
// Menus as the page builds them, independent of any toolkit: a menu holds
// items; an item is a submenu (with items of its own), a text item, a check
// item, a separator or a predefined item that runs a standard action. The
// platform's menu presenter turns the tree into native menus each time it is
// shown or changes. Main thread only.

#include "webview/commands/accelerator.hpp"
#include "webview/commands/image.hpp"
#include "webview/commands/resource_table.hpp"

#include <nlohmann/json.hpp>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloscape::webview::commands {

enum class MenuKind { menu, submenu, item, check, separator, predefined };

// The standard actions of predefined items.
enum class PredefinedAction {
  undo,
  redo,
  cut,
  copy,
  paste,
  select_all,
  minimize,
  maximize,
  close_window,
  quit,
};

// The names the page uses: "menu", "submenu", "item", "check", "separator",
// "predefined"; and "undo", …, "select_all", "minimize", "maximize",
// "close_window", "quit".
std::optional<MenuKind> menu_kind_named(std::string_view name);
std::string_view name_of(MenuKind kind);
std::optional<PredefinedAction> predefined_action_named(std::string_view name);
std::string_view name_of(PredefinedAction action);
// The item's text when the page gives none ("Copy", "Select All", "Quit").
std::string_view default_text(PredefinedAction action);

// Deeper trees are refused: every walk over a menu stays short.
inline constexpr std::size_t max_menu_levels = 32;

class MenuNode final : public Resource, public std::enable_shared_from_this<MenuNode> {
 public:
  explicit MenuNode(MenuKind kind) : kind_(kind) {}
  std::string_view kind() const override;

  MenuKind menu_kind() const { return kind_; }
  bool is_container() const { return kind_ == MenuKind::menu || kind_ == MenuKind::submenu; }
  bool has_text() const { return kind_ != MenuKind::menu && kind_ != MenuKind::separator; }
  bool has_enabled() const { return kind_ != MenuKind::menu && kind_ != MenuKind::separator; }
  bool has_accelerator() const { return kind_ == MenuKind::item || kind_ == MenuKind::check; }
  bool has_icon() const { return kind_ == MenuKind::item || kind_ == MenuKind::submenu; }

  ResourceId rid = 0;  // its id in the resource table; kept after the page closes it
  std::string id;      // the page's name for it, sent back when it is activated
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<Accelerator> accelerator;
  std::shared_ptr<Image> icon;
  PredefinedAction action = PredefinedAction::copy;  // predefined items only
  std::vector<std::shared_ptr<MenuNode>> items;      // menus and submenus only
  std::weak_ptr<MenuNode> parent;                    // an item is in one menu at most

  // The menus above this node.
  std::size_t ancestors() const;
  // The levels of the tree below and including this node (1 for an item).
  std::size_t levels() const;
  // The first node below this one (depth first) whose id is `id`.
  std::shared_ptr<MenuNode> find(std::string_view id) const;

 private:
  MenuKind kind_;
};

// Puts `items` into `menu` before `position` (0 is the front); refuses what
// would break the tree: a container that is none, a top-level menu as an item,
// an item that is already in a menu or given twice, a submenu inside itself, a
// tree deeper than max_menu_levels, a position past the end.
std::expected<void, std::string> insert_items(MenuNode& menu, std::size_t position,
                                              const std::vector<std::shared_ptr<MenuNode>>& items);
std::expected<void, std::string> remove_item(MenuNode& menu, const MenuNode& item);
std::expected<std::shared_ptr<MenuNode>, std::string> remove_item_at(MenuNode& menu,
                                                                     std::size_t position);

// How `items` and `get` describe a node to the page: {"rid", "id", "kind"} and,
// by kind, "text", "enabled", "checked", "accelerator", "action", "items"
// (the number of items of a submenu).
nlohmann::json describe(const MenuNode& node);

}  // namespace velloscape::webview::commands
