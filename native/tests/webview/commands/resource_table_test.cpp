/*
 * Exercises the table that hands out numeric ids for shared resource objects. Ids start at 1 and
 * rise by one per add. Once closed or cleared, an id is never handed out again, and add fails
 * instead of wrapping after 0xFFFFFFFF has been used. Tracked appends its name to a shared log
 * when it is destroyed, so a test sees which objects the table released and in which order. Other
 * reports the kind "image" and serves as a second type for typed lookups.
 */
#include "webview/commands/resource_table.hpp"

#include <gtest/gtest.h>

namespace velloscape::webview::commands {
namespace {

// Counts how many of its kind are alive, so a test sees what the table frees.
struct Tracked : Resource {
  // The log is held by reference and written from the destructor, so the vector has to outlive
  // every Tracked made with it.
  Tracked(std::string_view kind, std::vector<std::string>& log, std::string name)
      : kind_(kind), log_(log), name_(std::move(name)) {}
  ~Tracked() override { log_.push_back(name_); }
  std::string_view kind() const override { return kind_; }
  // A string_view, so the text passed in must outlive the object; the tests pass literals.
  std::string_view kind_;
  std::vector<std::string>& log_;
  std::string name_;
};
struct Other : Resource {
  std::string_view kind() const override { return "image"; }
};

TEST(ResourceTable, IdsCountUpAndAreNeverReused) {
  std::vector<std::string> freed;
  ResourceTable table;
  auto a = table.add(std::make_shared<Tracked>("menu", freed, "a"));
  auto b = table.add(std::make_shared<Tracked>("menu", freed, "b"));
  EXPECT_EQ(*a, 1u);
  EXPECT_EQ(*b, 2u);
  ASSERT_TRUE(table.close(*a));
  EXPECT_EQ(freed, std::vector<std::string>{"a"});
  // The new object gets 3, not the freed 1.
  EXPECT_EQ(*table.add(std::make_shared<Other>()), 3u);
  // A closed id stays unknown: it never reaches a newer object.
  EXPECT_EQ(table.get(*a).error(), "resource id 1 not found: never created or already closed");
  EXPECT_EQ(table.close(*a).error(), "resource id 1 not found: never created or already closed");
  // Id 0 is never issued, because counting starts at 1.
  EXPECT_EQ(table.get(0).error(), "resource id 0 not found: never created or already closed");
  EXPECT_EQ(table.get(99).error(), "resource id 99 not found: never created or already closed");
  EXPECT_EQ(table.size(), 2u);
}

TEST(ResourceTable, TypedLookupNamesBothKinds) {
  std::vector<std::string> freed;
  ResourceTable table;
  auto menu = *table.add(std::make_shared<Tracked>("menu item", freed, "m"));
  auto image = *table.add(std::make_shared<Other>());
  EXPECT_TRUE(table.get_as<Tracked>(menu, "menu item"));
  // The error names the stored kind and the requested one, each with its article ("a menu item",
  // "an image").
  EXPECT_EQ(table.get_as<Other>(menu, "image").error(),
            "resource id 1 is a menu item, not an image");
  EXPECT_EQ(table.get_as<Tracked>(image, "menu item").error(),
            "resource id 2 is an image, not a menu item");
  // all_of picks entries by their C++ type and answers id and object pairs, here the one Other and
  // the one Tracked.
  EXPECT_EQ(table.all_of<Other>().size(), 1u);
  EXPECT_EQ(table.all_of<Tracked>().front().first, menu);
}

TEST(ResourceTable, ClearFreesEverythingNewestFirstAndKeepsCounting) {
  std::vector<std::string> freed;
  ResourceTable table;
  for (auto name : {"a", "b", "c"}) (void)table.add(std::make_shared<Tracked>("menu", freed, name));
  // An object another one still uses lives on with its user.
  auto held = std::make_shared<Tracked>("menu", freed, "held");
  (void)table.add(held);
  table.clear();
  // Release runs newest first. "held" is missing because the test's own shared_ptr keeps it alive
  // until the reset below.
  EXPECT_EQ(freed, (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(table.size(), 0u);
  held.reset();
  EXPECT_EQ(freed.back(), "held");
  // a, b, c and held took ids 1 to 4, and clear does not reset the counter, so the next id is 5.
  EXPECT_EQ(*table.add(std::make_shared<Other>()), 5u);
}

TEST(ResourceTable, RunningOutOfIdsIsAnErrorNotAWrap) {
  ResourceTable table;
  // Starting two below the top: the two adds take 0xFFFFFFFE and 0xFFFFFFFF, and the third is
  // refused without storing its object, so the size stays 2.
  table.set_next_id_for_testing(0xFFFFFFFE);
  EXPECT_EQ(*table.add(std::make_shared<Other>()), 0xFFFFFFFEu);
  EXPECT_EQ(*table.add(std::make_shared<Other>()), 0xFFFFFFFFu);
  EXPECT_EQ(table.add(std::make_shared<Other>()).error(),
            "the shell's resource table has run out of ids");
  EXPECT_EQ(table.size(), 2u);
}

}  // namespace
}  // namespace velloscape::webview::commands
