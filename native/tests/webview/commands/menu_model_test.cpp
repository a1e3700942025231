/*
 * Checks the menu tree operations: insert_items, remove_item_at and remove_item keep each node's
 * items and parent link in step, find searches ids through the tree, and ancestors and levels
 * measure depth. A refused call returns an error text and leaves the tree untouched. Insertion
 * refuses cycles, a menu as an item, children under a plain item, an item that already has a
 * parent, the same node twice in one call, and trees deeper than max_menu_levels. describe turns
 * one node into JSON holding only the fields its kind has.
 */
#include "webview/commands/menu_model.hpp"

#include <gtest/gtest.h>

namespace velloscape::webview::commands {
namespace {

// Builds a detached node; when no id is given, the id is the rid in decimal, shown later by
// describe as, for example, "8".
std::shared_ptr<MenuNode> node(MenuKind kind, ResourceId rid, std::string id = "") {
  auto made = std::make_shared<MenuNode>(kind);
  made->rid = rid;
  made->id = id.empty() ? std::to_string(rid) : id;
  return made;
}

std::vector<ResourceId> rids(const MenuNode& menu) {
  std::vector<ResourceId> found;
  for (const auto& item : menu.items) found.push_back(item->rid);
  return found;
}

TEST(MenuModel, InsertRemoveAndFind) {
  auto menu = node(MenuKind::menu, 1);
  auto file = node(MenuKind::submenu, 2, "file");
  auto open = node(MenuKind::item, 3, "open");
  auto quit = node(MenuKind::predefined, 4, "quit");
  auto sep = node(MenuKind::separator, 5);
  // Inserting {open, quit} at 0 and then sep at 1 gives the order 3, 5, 4: the position is the
  // index the first new item takes.
  ASSERT_TRUE(insert_items(*file, 0, {open, quit}));
  ASSERT_TRUE(insert_items(*file, 1, {sep}));
  ASSERT_TRUE(insert_items(*menu, 0, {file}));
  EXPECT_EQ(rids(*file), (std::vector<ResourceId>{3, 5, 4}));
  EXPECT_EQ(menu->find("quit"), quit);
  EXPECT_EQ(menu->find("nothing"), nullptr);
  // quit sits under file, which sits under menu, so it has two ancestors, and the tree spans three
  // levels counting the root.
  EXPECT_EQ(quit->ancestors(), 2u);
  EXPECT_EQ(menu->levels(), 3u);

  // With three items, 3 is the last valid insert position, so 4 is refused.
  EXPECT_EQ(insert_items(*file, 4, {node(MenuKind::item, 9)}).error(),
            "position 4 is past the end of menu 2, which has 3 items");
  EXPECT_EQ((*remove_item_at(*file, 1))->rid, 5u);
  // After one removal two items remain, so index 2 is out of range for removal.
  EXPECT_EQ(remove_item_at(*file, 2).error(),
            "position 2 is past the end of menu 2, which has 2 items");
  // Removing the same node a second time fails, since it is no longer among the items.
  ASSERT_TRUE(remove_item(*file, *open));
  EXPECT_EQ(remove_item(*file, *open).error(), "resource id 3 is not an item of menu 2");
  EXPECT_EQ(rids(*file), std::vector<ResourceId>{4});
  // A removed item may go elsewhere.
  EXPECT_TRUE(insert_items(*menu, 1, {open}));
}

TEST(MenuModel, RefusesWhatWouldBreakTheTree) {
  auto menu = node(MenuKind::menu, 1);
  auto a = node(MenuKind::submenu, 2);
  auto b = node(MenuKind::submenu, 3);
  auto item = node(MenuKind::item, 4);
  ASSERT_TRUE(insert_items(*a, 0, {b}));
  // b is inside a, so putting a into b would make a cycle; the text names the submenu being
  // inserted.
  EXPECT_EQ(insert_items(*b, 0, {a}).error(), "submenu 2 cannot be put inside itself");
  EXPECT_EQ(insert_items(*a, 0, {a}).error(), "submenu 2 cannot be put inside itself");
  EXPECT_EQ(insert_items(*a, 0, {node(MenuKind::menu, 5)}).error(),
            "resource id 5 is a menu and cannot be an item; make it a submenu");
  EXPECT_EQ(insert_items(*item, 0, {node(MenuKind::item, 6)}).error(),
            "resource id 4 is a menu item, not a menu or submenu");
  // b still belongs to a, so it must be removed there before it can go elsewhere.
  EXPECT_EQ(insert_items(*menu, 0, {b}).error(),
            "resource id 3 is already an item of menu 2; remove it there first");
  // Naming the same node twice in one call refuses the whole call.
  EXPECT_EQ(insert_items(*menu, 0, {item, item}).error(), "resource id 4 is given twice");
  // Nothing of a refused call is kept.
  EXPECT_TRUE(menu->items.empty());
  // The refused calls set no parent on item, which would otherwise block inserting it later.
  EXPECT_FALSE(item->parent.lock());
}

TEST(MenuModel, TreesStayShallowWhicheverWayTheyAreBuilt) {
  // Top down: each new submenu goes into the deepest one.
  auto root = node(MenuKind::menu, 1);
  auto deepest = root;
  std::string refused;
  for (ResourceId rid = 2; rid < 100 && refused.empty(); ++rid) {
    auto next = node(MenuKind::submenu, rid);
    if (auto inserted = insert_items(*deepest, 0, {next}); !inserted) {
      refused = inserted.error();
    } else {
      deepest = next;
    }
  }
  // The root is level 1, so submenus 2 to 32 fill levels 2 to 32 and rid 33 is refused; levels()
  // then equals max_menu_levels.
  EXPECT_EQ(refused, "menus nest at most 32 levels deep; resource id 33 would go deeper");
  EXPECT_EQ(root->levels(), max_menu_levels);
  // Bottom up: a deep chain cannot then be hung below a menu.
  auto chain = node(MenuKind::submenu, 200);
  // Builds a chain of 31 submenus, rids 200 to 230, from the bottom up; the depth check also
  // applies when a whole subtree is hung below an existing node.
  for (ResourceId rid = 201; rid < 231; ++rid) {
    auto above = node(MenuKind::submenu, rid);
    ASSERT_TRUE(insert_items(*above, 0, {chain}));
    chain = above;
  }
  auto other = node(MenuKind::menu, 300);
  auto middle = node(MenuKind::submenu, 301);
  ASSERT_TRUE(insert_items(*other, 0, {middle}));
  // other and middle add two levels above the 31-deep chain, giving 33, one past the limit.
  EXPECT_FALSE(insert_items(*middle, 0, {chain}));
}

TEST(MenuModel, DescribesEachKindWithItsOwnProperties) {
  auto check = node(MenuKind::check, 7, "mute");
  check->text = "Mute";
  check->checked = true;
  // The accelerator is kept as the parsed value and described in canonical form.
  check->accelerator = *parse_accelerator("Ctrl+M");
  EXPECT_EQ(describe(*check),
            nlohmann::json::parse(R"({"rid":7,"id":"mute","kind":"check","text":"Mute",
      "enabled":true,"checked":true,"accelerator":"Ctrl+M"})"));
  auto sep = node(MenuKind::separator, 8);
  // A separator's JSON has only rid, id and kind.
  EXPECT_EQ(describe(*sep), nlohmann::json::parse(R"({"rid":8,"id":"8","kind":"separator"})"));
  auto predefined = node(MenuKind::predefined, 9);
  predefined->action = PredefinedAction::select_all;
  // default_text gives the label for the predefined action, here Select All.
  predefined->text = default_text(predefined->action);
  EXPECT_EQ(
      describe(*predefined),
      nlohmann::json::parse(
          R"({"rid":9,"id":"9","kind":"predefined","text":"Select All","enabled":true,"action":"select_all"})"));
  auto menu = node(MenuKind::menu, 10);
  // A menu reports how many items it has, not the items themselves.
  EXPECT_EQ(describe(*menu),
            nlohmann::json::parse(R"({"rid":10,"id":"10","kind":"menu","items":0})"));
}

}  // namespace
}  // namespace velloscape::webview::commands
