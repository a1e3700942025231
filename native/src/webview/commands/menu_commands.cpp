/*
 * Registers the "menu" group. It creates menu nodes, one at a time or as a whole default
 * File/Edit/Window menu; inserts and removes children; reads and changes node properties; and
 * shows a menu as a popup or as the window's menu bar. Nodes live in the resource table and are
 * found by resource id. Each kind carries only some properties (has_text, has_enabled,
 * has_accelerator, has_icon, is_container). Every command that changes a node, a menu's children
 * or the window's menu calls menus_changed, after the change has succeeded.
 */
#include "webview/commands/command_set.hpp"
#include "webview/commands/register_commands.hpp"

#include <fmt/format.h>

namespace velloscape::webview::commands {

namespace {

using json = nlohmann::json;
using Node = std::shared_ptr<MenuNode>;

std::expected<Node, std::string> read_node(const ShellServices& services, const Invocation& call,
                                           std::string_view key = "rid") {
  return read_resource<MenuNode>(services, call, key, "menu item");
}

std::expected<Node, std::string> read_container(const ShellServices& services,
                                                const Invocation& call) {
  // A resource that is not a MenuNode fails with "menu" as the expected kind. A MenuNode that
  // cannot hold children fails with "menu or submenu".
  auto node = read_resource<MenuNode>(services, call, "rid", "menu");
  if (node && !(*node)->is_container()) {
    return std::unexpected(wrong_kind_text((*node)->rid, (*node)->kind(), "menu or submenu"));
  }
  return node;
}

std::expected<std::vector<Node>, std::string> read_items(const ShellServices& services,
                                                         const Invocation& call) {
  // Every id is resolved before anything is inserted, so one bad id fails the command and leaves
  // the menu unchanged.
  auto ids = read_argument_as<std::vector<ResourceId>>(call, "items");
  if (!ids) return std::unexpected(ids.error());
  std::vector<Node> items;
  for (ResourceId id : *ids) {
    auto item = services.resources.get_as<MenuNode>(id, "menu item");
    if (!item) return std::unexpected(item.error());
    items.push_back(std::move(*item));
  }
  return items;
}

// Refuses an operation on a kind that lacks the property.
std::expected<void, std::string> require(const MenuNode& node, bool has,
                                         std::string_view property) {
  // Yields nothing when the kind has the property. Otherwise the text names the id, its kind and
  // the missing property.
  if (has) return {};
  return std::unexpected(
      fmt::format("resource id {} is a {}, which has no {}", node.rid, node.kind(), property));
}

// Adds a node to the table; it is known by its id from then on.
std::expected<ResourceId, std::string> keep(ShellServices& services, const Node& node) {
  auto id = services.resources.add(node);
  // On failure the node gets no rid and is not in the table.
  if (!id) return id;
  node->rid = *id;
  // A node created without a page id takes its resource id as text, so resource 7 gets the id "7"
  // and every kept node has a non-empty id. An id given as "" is treated the same as none.
  if (node->id.empty()) node->id = std::to_string(*id);
  return id;
}

CommandAnswer new_node(ShellServices& services, const Invocation& call) {
  auto kind_name = read_argument(call, "kind");
  if (!kind_name) return std::unexpected(kind_name.error());
  auto kind = menu_kind_named(*kind_name);
  if (!kind) {
    return std::unexpected(fmt::format(
        "unknown menu kind `{}`: expected menu, submenu, item, check, separator or predefined",
        *kind_name));
  }
  // Every argument is read and checked before the node is kept, so a failure up to here leaves
  // nothing in the table.
  auto node = std::make_shared<MenuNode>(*kind);
  auto id = read_optional_argument<std::string>(call, "id");
  if (!id) return std::unexpected(id.error());
  node->id = id->value_or("");
  if (*kind == MenuKind::predefined) {
    auto action_name = read_argument(call, "action");
    if (!action_name) return std::unexpected(action_name.error());
    auto action = predefined_action_named(*action_name);
    if (!action) {
      return std::unexpected(
          fmt::format("unknown predefined action `{}`: expected undo, redo, cut, copy, paste, "
                      "select_all, minimize, maximize, "
                      "close_window or quit",
                      *action_name));
    }
    node->action = *action;
    // The action's default text is set first, so a "text" argument read below replaces it.
    node->text = default_text(*action);
  }
  if (node->has_text()) {
    auto text = read_optional_argument<std::string>(call, "text");
    if (!text) return std::unexpected(text.error());
    if (*text) node->text = **text;
  }
  if (node->has_enabled()) {
    auto enabled = read_optional_argument<bool>(call, "enabled");
    if (!enabled) return std::unexpected(enabled.error());
    // Enabled when not given; a check item is unchecked when "checked" is not given.
    node->enabled = enabled->value_or(true);
  }
  if (*kind == MenuKind::check) {
    auto checked = read_optional_argument<bool>(call, "checked");
    if (!checked) return std::unexpected(checked.error());
    node->checked = checked->value_or(false);
  }
  if (node->has_accelerator()) {
    auto text = read_optional_argument<std::string>(call, "accelerator");
    if (!text) return std::unexpected(text.error());
    // A missing accelerator leaves none, and a malformed one fails the whole command.
    if (*text) {
      auto accelerator = parse_accelerator(**text);
      if (!accelerator) return std::unexpected(accelerator.error());
      node->accelerator = *accelerator;
    }
  }
  if (node->has_icon()) {
    auto icon = read_optional_resource<Image>(services, call, "icon", "image");
    if (!icon) return std::unexpected(icon.error());
    // A missing or null icon leaves an empty pointer.
    node->icon = *icon;
  }
  std::vector<Node> items;
  if (node->is_container()) {
    auto given = read_optional_argument<json>(call, "items");
    if (!given) return std::unexpected(given.error());
    // "items" is first read as any JSON only to learn whether it was given. Only then is it read
    // as a list of ids, so leaving it out means no children rather than an error.
    if (*given) {
      auto read = read_items(services, call);
      if (!read) return std::unexpected(read.error());
      items = std::move(*read);
    }
  }
  auto rid = keep(services, node);
  if (!rid) return std::unexpected(rid.error());
  // If inserting the children fails, the node just kept is closed again, so the failed call leaves
  // no node in the table; the result of close is ignored.
  if (auto inserted =
          items.empty() ? std::expected<void, std::string>() : insert_items(*node, 0, items);
      !inserted) {
    (void)services.resources.close(*rid);
    return std::unexpected(inserted.error());
  }
  // Answers both ids, so the page learns the id that keep may have assigned.
  return json{{"rid", *rid}, {"id", node->id}};
}

// File, Edit and Window submenus of predefined items.
CommandAnswer create_default(ShellServices& services) {
  using enum PredefinedAction;
  struct Group {
    const char* text;
    std::vector<std::optional<PredefinedAction>> actions;  // nothing: a separator
  };
  const Group groups[] = {
      {"File", {quit}},
      {"Edit", {undo, redo, std::nullopt, cut, copy, paste, std::nullopt, select_all}},
      {"Window", {minimize, maximize, std::nullopt, close_window}},
  };
  // The top menu is built like a "menu" node and is not inserted anywhere.
  auto menu = std::make_shared<MenuNode>(MenuKind::menu);
  // Records every id kept, in order, so a failure part-way through can close them all.
  std::vector<ResourceId> created;
  auto add = [&](const Node& node) -> std::expected<void, std::string> {
    auto rid = keep(services, node);
    if (!rid) return std::unexpected(rid.error());
    created.push_back(*rid);
    return {};
  };
  auto build = [&]() -> std::expected<void, std::string> {
    // The menu is kept first, so menu->rid and menu->id are set by the time the answer reads them.
    if (auto added = add(menu); !added) return added;
    for (const auto& group : groups) {
      auto submenu = std::make_shared<MenuNode>(MenuKind::submenu);
      submenu->text = group.text;
      if (auto added = add(submenu); !added) return added;
      std::vector<Node> items;
      for (const auto& action : group.actions) {
        auto item = std::make_shared<MenuNode>(action ? MenuKind::predefined : MenuKind::separator);
        if (action) {
          item->action = *action;
          item->text = default_text(*action);
        }
        if (auto added = add(item); !added) return added;
        items.push_back(item);
      }
      // Children go into each submenu before the submenu is appended at the menu's end, so File,
      // Edit and Window appear in that order.
      if (auto inserted = insert_items(*submenu, 0, items); !inserted) return inserted;
      if (auto inserted = insert_items(*menu, menu->items.size(), {submenu}); !inserted)
        return inserted;
    }
    return {};
  };
  if (auto built = build(); !built) {
    // Rolls back by closing every node kept so far, including ones already inserted into a
    // submenu; errors from close are ignored.
    for (ResourceId id : created) (void)services.resources.close(id);
    return std::unexpected(built.error());
  }
  // On success the table holds 17 new nodes: the menu, three submenus and 13 items (File 1, Edit
  // 8, Window 4, separators included).
  return json{{"rid", menu->rid}, {"id", menu->id}};
}

// append, prepend and insert.
void add_insert_command(
    ShellServices& services, std::string_view name,
    std::function<std::expected<std::size_t, std::string>(const Invocation&, const MenuNode&)>
        where) {
  add_command(services, "menu", name,
              [&services, where = std::move(where)](const Invocation& call) -> CommandAnswer {
                // Reads the menu, then the items, then the position, each failing before the next
                // is read.
                auto menu = read_container(services, call);
                if (!menu) return std::unexpected(menu.error());
                auto items = read_items(services, call);
                if (!items) return std::unexpected(items.error());
                auto position = where(call, **menu);
                if (!position) return std::unexpected(position.error());
                if (auto inserted = insert_items(**menu, *position, *items); !inserted)
                  return std::unexpected(inserted.error());
                // Runs only after insert_items succeeds; a failed insert leaves no redraw request.
                services.menus_changed();
                return nullptr;
              });
}

// A query or a change of one property of a node.
void add_node_command(
    ShellServices& services, std::string_view name,
    std::function<CommandAnswer(ShellServices&, const Invocation&, MenuNode&)> body) {
  add_command(services, "menu", name,
              [&services, body = std::move(body)](const Invocation& call) -> CommandAnswer {
                auto node = read_node(services, call);
                if (!node) return std::unexpected(node.error());
                return body(services, call, **node);
              });
}

template <class T>
std::expected<T, std::string> read_for(const Invocation& call, std::string_view key) {
  return read_argument_as<T>(call, key);
}

}  // namespace

void register_menu_commands(ShellServices& services) {
  add_command(services, "menu", "new",
              [&services](const Invocation& call) { return new_node(services, call); });
  add_command(services, "menu", "create_default",
              [&services](const Invocation&) { return create_default(services); });

  add_insert_command(
      services, "append",
      [](const Invocation&, const MenuNode& menu) -> std::expected<std::size_t, std::string> {
        // Inserts at the current count, so a menu of 3 items receives the new ones at positions 3,
        // 4 and on.
        return menu.items.size();
      });
  add_insert_command(services, "prepend",
                     [](const Invocation&,
                        const MenuNode&) -> std::expected<std::size_t, std::string> { return 0; });
  add_insert_command(
      services, "insert",
      [](const Invocation& call, const MenuNode&) -> std::expected<std::size_t, std::string> {
        auto position = read_argument_as<std::uint32_t>(call, "position");
        if (!position) return std::unexpected(position.error());
        // The position goes to insert_items as given; what an index beyond the item count does is
        // up to insert_items.
        return *position;
      });
  add_command(services, "menu", "remove", [&services](const Invocation& call) -> CommandAnswer {
    auto menu = read_container(services, call);
    if (!menu) return std::unexpected(menu.error());
    auto item = read_node(services, call, "item");
    if (!item) return std::unexpected(item.error());
    // remove names the child node itself, while remove_at below takes an index and answers the
    // removed node's description.
    if (auto removed = remove_item(**menu, **item); !removed)
      return std::unexpected(removed.error());
    services.menus_changed();
    return nullptr;
  });
  add_command(services, "menu", "remove_at", [&services](const Invocation& call) -> CommandAnswer {
    auto menu = read_container(services, call);
    if (!menu) return std::unexpected(menu.error());
    auto position = read_argument_as<std::uint32_t>(call, "position");
    if (!position) return std::unexpected(position.error());
    auto removed = remove_item_at(**menu, *position);
    if (!removed) return std::unexpected(removed.error());
    services.menus_changed();
    return describe(**removed);
  });
  add_command(services, "menu", "items", [&services](const Invocation& call) -> CommandAnswer {
    auto menu = read_container(services, call);
    if (!menu) return std::unexpected(menu.error());
    // An empty menu answers [] rather than null.
    json items = json::array();
    for (const auto& item : (*menu)->items) items.push_back(describe(*item));
    return items;
  });
  add_command(services, "menu", "get", [&services](const Invocation& call) -> CommandAnswer {
    auto menu = read_container(services, call);
    if (!menu) return std::unexpected(menu.error());
    auto id = read_argument(call, "id");
    if (!id) return std::unexpected(id.error());
    auto found = (*menu)->find(*id);
    // No item with that id gives null, not an error.
    return found ? describe(*found) : json(nullptr);
  });

  add_node_command(services, "text",
                   [](ShellServices&, const Invocation&, MenuNode& node) -> CommandAnswer {
                     if (auto ok = require(node, node.has_text(), "text"); !ok)
                       return std::unexpected(ok.error());
                     // Queries change nothing and do not call menus_changed.
                     return node.text;
                   });
  add_node_command(
      services, "set_text",
      [](ShellServices& services, const Invocation& call, MenuNode& node) -> CommandAnswer {
        if (auto ok = require(node, node.has_text(), "text"); !ok)
          return std::unexpected(ok.error());
        auto text = read_for<std::string>(call, "text");
        if (!text) return std::unexpected(text.error());
        node.text = std::move(*text);
        services.menus_changed();
        return nullptr;
      });
  add_node_command(services, "is_enabled",
                   [](ShellServices&, const Invocation&, MenuNode& node) -> CommandAnswer {
                     if (auto ok = require(node, node.has_enabled(), "enabled state"); !ok)
                       return std::unexpected(ok.error());
                     return node.enabled;
                   });
  add_node_command(
      services, "set_enabled",
      [](ShellServices& services, const Invocation& call, MenuNode& node) -> CommandAnswer {
        if (auto ok = require(node, node.has_enabled(), "enabled state"); !ok)
          return std::unexpected(ok.error());
        auto enabled = read_for<bool>(call, "enabled");
        if (!enabled) return std::unexpected(enabled.error());
        node.enabled = *enabled;
        services.menus_changed();
        return nullptr;
      });
  add_node_command(
      services, "is_checked",
      [](ShellServices&, const Invocation&, MenuNode& node) -> CommandAnswer {
        // No has_ helper exists for the checked state, so require is given the kind test itself:
        // only check items pass.
        if (auto ok = require(node, node.menu_kind() == MenuKind::check, "checked state"); !ok) {
          return std::unexpected(ok.error());
        }
        return node.checked;
      });
  add_node_command(
      services, "set_checked",
      [](ShellServices& services, const Invocation& call, MenuNode& node) -> CommandAnswer {
        if (auto ok = require(node, node.menu_kind() == MenuKind::check, "checked state"); !ok) {
          return std::unexpected(ok.error());
        }
        auto checked = read_for<bool>(call, "checked");
        if (!checked) return std::unexpected(checked.error());
        node.checked = *checked;
        services.menus_changed();
        return nullptr;
      });
  add_node_command(
      services, "set_accelerator",
      [](ShellServices& services, const Invocation& call, MenuNode& node) -> CommandAnswer {
        if (auto ok = require(node, node.has_accelerator(), "accelerator"); !ok)
          return std::unexpected(ok.error());
        auto text = read_optional_argument<std::string>(call, "accelerator");
        if (!text) return std::unexpected(text.error());
        // A missing or null accelerator clears it. Unlike new, set_accelerator can remove one
        // already set.
        if (!*text) {
          node.accelerator.reset();
        } else {
          auto accelerator = parse_accelerator(**text);
          if (!accelerator) return std::unexpected(accelerator.error());
          node.accelerator = *accelerator;
        }
        services.menus_changed();
        return nullptr;
      });
  add_node_command(
      services, "set_icon",
      [](ShellServices& services, const Invocation& call, MenuNode& node) -> CommandAnswer {
        if (auto ok = require(node, node.has_icon(), "icon"); !ok)
          return std::unexpected(ok.error());
        auto icon = read_optional_resource<Image>(services, call, "icon", "image");
        if (!icon) return std::unexpected(icon.error());
        // A missing or null icon stores an empty pointer, which clears the icon.
        node.icon = *icon;
        services.menus_changed();
        return nullptr;
      });

  add_command(services, "menu", "popup", [&services](const Invocation& call) -> CommandAnswer {
    auto menu = read_container(services, call);
    if (!menu) return std::unexpected(menu.error());
    auto position = read_optional_argument<PointArgument>(call, "position");
    if (!position) return std::unexpected(position.error());
    // The position may be absent; the platform's menus object then decides where the popup shows.
    if (auto shown = services.menus->popup(*menu, *position); !shown)
      return std::unexpected(shown.error());
    return nullptr;
  });
  // Linux has no application-wide menu bar: the application's menu is the window's.
  for (std::string_view name : {"set_as_window_menu", "set_as_app_menu"}) {
    add_command(services, "menu", name, [&services](const Invocation& call) -> CommandAnswer {
      // A missing rid leaves `menu` as an empty pointer, and set_window_menu receives it as given.
      auto id = read_optional_argument<ResourceId>(call, "rid");
      if (!id) return std::unexpected(id.error());
      Node menu;
      if (*id) {
        auto found = services.resources.get_as<MenuNode>(**id, "menu");
        if (!found) return std::unexpected(found.error());
        // Only a top-level "menu" node is accepted; a submenu is refused with its kind named.
        if ((*found)->menu_kind() != MenuKind::menu) {
          return std::unexpected(wrong_kind_text(**id, (*found)->kind(), "menu"));
        }
        menu = *found;
      }
      if (auto shown = services.menus->set_window_menu(menu); !shown)
        return std::unexpected(shown.error());
      return nullptr;
    });
  }
  // These names belong to other platforms and are registered so that a call answers the
  // not-available text instead of finding no command.
  add_unavailable_command(services, "menu", "set_as_help_menu_for_nsapp");
  add_unavailable_command(services, "menu", "set_as_windows_menu_for_nsapp");
}

}  // namespace velloscape::webview::commands
