// The shell's own commands through the same entry the page's calls take,
// without a window: paths, the resource table, images and menus.
#include "webview/commands/app_commands.hpp"
#include "webview/commands/path_arguments.hpp"
#include "webview/commands/register_commands.hpp"
#include "webview/event_listeners.hpp"
#include "webview/fake_app.hpp"
#include "webview/gtk/command_forms.hpp"
#include "webview/gtk/image_decoding.hpp"
#include "webview/gtk/main_loop.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace velloscape::webview::commands {
namespace {

using json = nlohmann::json;

// Sets up the shell services around a fake app with no window. The app identifier feeds the app_*
// folders, images go through a child-process codec with a test decoder, and listener add and
// remove reach the fixture's own EventListeners so tests can inspect it. register_all_commands
// runs after those fields are set.
class ShellCommands : public ::testing::Test {
 protected:
  // services is built from app, which works only because app is declared before services; members
  // are initialized in declaration order.
  ShellCommands() : services(app) {
    app.app_context.identifier = "com.example.app";
    services.images = gtk::make_child_process_codec(gtk::fixtures::test_decoder());
    // These capture this and call listeners, which is built after services; that is only safe
    // because they run later, from a command.
    services.add_listener = [this](std::string_view event, std::int64_t id) {
      return listeners.add(event, id);
    };
    services.remove_listener = [this](std::string_view event, std::int64_t id) {
      listeners.remove(event, id);
    };
    register_all_commands(services);
  }

  // Calls the command and runs the main loop until it has answered.
  CommandAnswer call(const std::string& name, Payload payload = json::object()) {
    std::optional<CommandAnswer> answer;
    auto found = app.commands.find(name);
    if (found == app.commands.end()) return std::unexpected("no command " + name);
    found->second(Invocation{name, std::move(payload), &app,
                             Responder([&](CommandAnswer given) { answer = given; })});
    if (!gtk::fixtures::loop_until([&] { return answer.has_value(); }))
      return std::unexpected(std::string("not answered"));
    return *answer;
  }
  // Lets a test write the payload as a JSON text.
  CommandAnswer call(const std::string& name, const char* payload) {
    return call(name, json::parse(payload));
  }
  // On failure this records the command, payload and error and returns a null json, so the test
  // body goes on to its next check.
  json value(const std::string& name, const json& payload) {
    auto answer = call(name, payload);
    EXPECT_TRUE(answer) << name << " " << payload.dump() << ": " << answer.error();
    return answer ? *answer : json();
  }
  // The mirror of value: a success is recorded as a failure and answered with an empty string.
  std::string error(const std::string& name, const json& payload) {
    auto answer = call(name, payload);
    EXPECT_FALSE(answer) << name << " " << payload.dump();
    return answer ? "" : answer.error();
  }

  // Declared first so that it exists when services is constructed from it.
  test::FakeApp app;
  ShellServices services;
  EventListeners listeners;
};

// Argument errors take the shape "invalid args `key` for command `name`: reason". A null ext is
// read like a missing one, so nothing is cut from the name.
TEST_F(ShellCommands, PathCommandsReadTheirArgumentsLikeTheProgramsOwn) {
  EXPECT_EQ(value("plugin:path|join", {{"paths", {"/a", "b", "../c.txt"}}}), "/a/c.txt");
  EXPECT_EQ(value("plugin:path|basename", {{"path", "/a/b.mp4"}, {"ext", ".mp4"}}), "b");
  EXPECT_EQ(value("plugin:path|basename", {{"path", "/a/b.mp4"}, {"ext", nullptr}}), "b.mp4");
  EXPECT_EQ(value("plugin:path|is_absolute", {{"path", "x"}}), false);
  EXPECT_EQ(error("plugin:path|join", {{"paths", "a/b"}}),
            "invalid args `paths` for command `plugin:path|join`: invalid type: string \"a/b\", "
            "expected a sequence");
  EXPECT_EQ(error("plugin:path|dirname", json::object()),
            "invalid args `path` for command `plugin:path|dirname`: command plugin:path|dirname "
            "missing required key "
            "path");
  // A bytes payload has no keys, so even a present-looking key cannot be read and the error says
  // which payload form was used.
  EXPECT_EQ(call("plugin:path|normalize", Payload(std::vector<std::uint8_t>{1})).error(),
            "invalid args `path` for command `plugin:path|normalize`: command "
            "plugin:path|normalize expected a value "
            "for key path but the IPC call used a bytes payload");
  EXPECT_TRUE(value("plugin:path|resolve", {{"paths", json::array({"x"})}})
                  .get<std::string>()
                  .ends_with("/x"));
  // app_cache ends in the app identifier set in the fixture, and the path is placed below it.
  EXPECT_TRUE(value("plugin:path|resolve_directory", {{"directory", "app_cache"}, {"path", "a/b"}})
                  .get<std::string>()
                  .ends_with("/com.example.app/a/b"));
  EXPECT_TRUE(error("plugin:path|resolve_directory", {{"directory", "nowhere"}})
                  .starts_with("unknown directory `nowhere`"));
}

// The folder resolve_directory names is where the answer stays: ".." parts may
// move inside it, never out of it.
TEST_F(ShellCommands, ResolveDirectoryStaysBelowTheFolder) {
  // The bare folder with no path is the reference each case is compared against.
  std::string folder =
      value("plugin:path|resolve_directory", {{"directory", "app_cache"}}).get<std::string>();
  struct Case {
    const char* below;
    std::string answer;  // empty: refused
  } cases[] = {
      {"a/../b", folder + "/b"},
      {"a/..", folder},
      {"./x/", folder + "/x"},
      {"/etc", folder + "/etc"},
      {"..", ""},
      {"../com.example.app2/x", ""},
      {"a/../../x", ""},
      {"/../../etc/passwd", ""},
      {"x/../../../..", ""},
  };
  for (const auto& c : cases) {
    auto answer =
        call("plugin:path|resolve_directory", json{{"directory", "app_cache"}, {"path", c.below}});
    // An empty expected answer marks a refusal, whose text quotes the path exactly as the page
    // sent it.
    if (c.answer.empty()) {
      ASSERT_FALSE(answer) << c.below << " gave " << answer->dump();
      EXPECT_EQ(
          answer.error(),
          fmt::format("the path `{}` climbs out of the app_cache folder; it must stay below it",
                      c.below));
    } else {
      ASSERT_TRUE(answer) << c.below << ": " << answer.error();
      EXPECT_EQ(*answer, c.answer) << c.below;
    }
  }
}

// Path texts are bounded before any work is done on them (or they are quoted back).
TEST_F(ShellCommands, PathArgumentsHaveALengthLimit) {
  // max_path_bytes is 32768, the limit the messages name. A path of exactly that length is
  // accepted, and longer is 32768 + 2 = 32770 bytes.
  const std::string longest(max_path_bytes, 'a');
  const std::string longer = longest + "/b";
  EXPECT_EQ(value("plugin:path|normalize", {{"path", longest}}), longest);
  // The limit is checked on every single-path command, and the message names the argument, here
  // `path`.
  for (const char* name : {"basename", "dirname", "extname", "is_absolute", "normalize"}) {
    std::string command = fmt::format("plugin:path|{}", name);
    EXPECT_EQ(
        error(command, {{"path", longer}}),
        fmt::format("invalid args `path` for command `{}`: a path of 32770 bytes is longer than "
                    "the 32768 bytes allowed",
                    command));
  }
  // ext gets the same length limit as path.
  EXPECT_EQ(
      error("plugin:path|basename", {{"path", "a"}, {"ext", longer}}),
      "invalid args `ext` for command `plugin:path|basename`: a path of 32770 bytes is longer "
      "than the 32768 bytes allowed");
  EXPECT_TRUE(
      error("plugin:path|resolve_directory", {{"directory", longer}})
          .starts_with(
              "invalid args `directory` for command `plugin:path|resolve_directory`: a path of"));
  EXPECT_TRUE(
      error("plugin:path|resolve_directory", {{"directory", "home"}, {"path", longer}})
          .starts_with(
              "invalid args `path` for command `plugin:path|resolve_directory`: a path of"));
  // A list counts its parts with the separators that join them.
  json halves = {std::string(16384, 'a'), std::string(16383, 'b')};
  // 16384 + 1 separator + 16383 = 32768, exactly the limit, so join answers a path of that length.
  EXPECT_EQ(value("plugin:path|join", {{"paths", halves}}).get<std::string>().size(),
            max_path_bytes);
  // An empty part adds one more separator to the count: 32769, refused even though join itself
  // would drop the empty part.
  halves.push_back("");
  for (const char* command : {"plugin:path|join", "plugin:path|resolve"}) {
    EXPECT_EQ(
        error(command, {{"paths", halves}}),
        fmt::format("invalid args `paths` for command `{}`: the paths take 32769 bytes joined, "
                    "more than the 32768 bytes allowed",
                    command));
  }
  // 40000 empty parts hold no text but 39999 separators, which is still over the limit.
  EXPECT_TRUE(
      error("plugin:path|join", {{"paths", json(std::vector<std::string>(40000))}})
          .ends_with("the paths take 39999 bytes joined, more than the 32768 bytes allowed"));
}

TEST_F(ShellCommands, ImagesRoundTripAndCloseThroughTheTable) {
  // Two pixels of four bytes each: 2x1 RGBA is 8 bytes.
  std::vector<std::uint8_t> rgba = {1, 2, 3, 4, 250, 251, 252, 253};
  auto created = value("plugin:image|new", {{"rgba", rgba}, {"width", 2}, {"height", 1}});
  EXPECT_EQ(created["width"], 2);
  // The answer carries the image's table id (rid) next to its size.
  auto rid = created["rid"].get<ResourceId>();
  EXPECT_EQ(value("plugin:image|rgba", {{"rid", rid}}), json(rgba));
  EXPECT_EQ(value("plugin:image|size", {{"rid", rid}}), json::parse(R"({"width":2,"height":1})"));
  EXPECT_EQ(value("plugin:resources|close", {{"rid", rid}}), nullptr);
  std::string gone = fmt::format("resource id {} not found: never created or already closed", rid);
  EXPECT_EQ(error("plugin:image|size", {{"rid", rid}}), gone);
  EXPECT_EQ(error("plugin:resources|close", {{"rid", rid}}), gone);
  // 3x1 pixels need 3 * 1 * 4 = 12 bytes, but 8 were sent.
  EXPECT_EQ(error("plugin:image|new", {{"rgba", rgba}, {"width", 3}, {"height", 1}}),
            "an RGBA image of 3x1 pixels takes 12 bytes, not 8");
  EXPECT_TRUE(error("plugin:image|from_bytes", {{"bytes", {1, 2, 3}}})
                  .starts_with("failed to decode image: "));
  EXPECT_TRUE(error("plugin:image|from_path", {{"path", "/proc/self/status"}})
                  .starts_with("failed to decode image: "));
  // The system would read the path only up to the NUL, a file other than the one named.
  const std::string with_nul = std::string("/etc/passwd") + '\0' + ".png";
  // A path holding a NUL byte is refused with its own message.
  EXPECT_EQ(error("plugin:image|from_path", {{"path", with_nul}}),
            "failed to read image file " + with_nul + ": the path holds a NUL byte");
  EXPECT_TRUE(error("plugin:image|from_path", {{"path", "/nonexistent.png"}})
                  .starts_with("failed to read image file"));
  // /dev/zero exists but is refused as not a regular file.
  EXPECT_TRUE(
      error("plugin:image|from_path", {{"path", "/dev/zero"}}).ends_with("not a regular file"));
  // Every refused creation left nothing behind, and the one image made was closed, so the table is
  // empty.
  EXPECT_EQ(services.resources.size(), 0u);

  // Raw pixels count in the budget of live images like decoded ones.
  services.image_budget = ImageBudget(12);
  // With a budget of 12 bytes the first 8-byte image fits. A 1x2 image of another 8 bytes would
  // bring the total to 16, so it is refused.
  auto kept = value("plugin:image|new", {{"rgba", rgba}, {"width", 2}, {"height", 1}});
  EXPECT_EQ(error("plugin:image|new", {{"rgba", rgba}, {"width", 1}, {"height", 2}}),
            "an image of 8 bytes does not fit: the live images take 8 of the 12 bytes images may "
            "take; close images no longer needed first");
  // Closing the kept image returns its bytes to the budget, leaving 0 used.
  EXPECT_EQ(value("plugin:resources|close", {{"rid", kept["rid"]}}), nullptr);
  EXPECT_EQ(services.image_budget.used(), 0u);
  // The default budget is restored for the rest of the test.
  services.image_budget = ImageBudget();

  // A decoded image may be larger than what rgba sends back as numbers.
  auto large = *services.resources.add(
      std::make_shared<Image>(2049, 2048, std::vector<std::uint8_t>(2049u * 2048u * 4u)));
  // The image is added to the table directly, bypassing the budget. Its 2049 * 2048 * 4 = 16785408
  // bytes pass the 16777216-byte cap that rgba answers, so rgba refuses while size still answers.
  EXPECT_EQ(error("plugin:image|rgba", {{"rid", large}}),
            fmt::format("the pixels of image {} take 16785408 bytes, more than the 16777216 that rgba answers", large));
  EXPECT_EQ(value("plugin:image|size", {{"rid", large}}), json::parse(R"({"width":2049,"height":2048})"));
}

TEST_F(ShellCommands, MenusAreBuiltChangedAndQueriedByResourceId) {
  auto item =
      value("plugin:menu|new",
            {{"kind", "item"}, {"id", "open"}, {"text", "Open"}, {"accelerator", "CmdOrCtrl+O"}});
  auto check = value("plugin:menu|new", {{"kind", "check"}, {"text", "Mute"}, {"checked", true}});
  auto submenu =
      value("plugin:menu|new", {{"kind", "submenu"}, {"text", "File"}, {"items", {item["rid"]}}});
  auto menu =
      value("plugin:menu|new", {{"kind", "menu"}, {"items", {submenu["rid"], check["rid"]}}});
  // An item created without an id takes its rid written in decimal as its id.
  EXPECT_EQ(check["id"], std::to_string(check["rid"].get<int>()));
  json m = {{"rid", menu["rid"]}};

  auto items = value("plugin:menu|items", m);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["kind"], "submenu");
  EXPECT_EQ(items[1]["checked"], true);
  // get searches through the submenus by id; "CmdOrCtrl+O" comes back as "Ctrl+O".
  EXPECT_EQ(value("plugin:menu|get", {{"rid", menu["rid"]}, {"id", "open"}})["accelerator"],
            "Ctrl+O");
  // An id found nowhere gives null, not an error.
  EXPECT_EQ(value("plugin:menu|get", {{"rid", menu["rid"]}, {"id", "none"}}), nullptr);

  EXPECT_EQ(value("plugin:menu|set_text", {{"rid", item["rid"]}, {"text", "Open…"}}), nullptr);
  EXPECT_EQ(value("plugin:menu|text", {{"rid", item["rid"]}}), "Open…");
  EXPECT_EQ(value("plugin:menu|set_enabled", {{"rid", item["rid"]}, {"enabled", false}}), nullptr);
  EXPECT_EQ(value("plugin:menu|is_enabled", {{"rid", item["rid"]}}), false);
  EXPECT_EQ(value("plugin:menu|set_checked", {{"rid", check["rid"]}, {"checked", false}}), nullptr);
  EXPECT_EQ(value("plugin:menu|is_checked", {{"rid", check["rid"]}}), false);
  // Only check items have a checked state; asking a plain item is an error that names its kind.
  EXPECT_EQ(error("plugin:menu|is_checked", {{"rid", item["rid"]}}),
            fmt::format("resource id {} is a menu item, which has no checked state",
                        item["rid"].get<int>()));
  // An accelerator is parsed when it is set, and an unknown key name is refused.
  EXPECT_EQ(
      error("plugin:menu|set_accelerator", {{"rid", item["rid"]}, {"accelerator", "Ctrl+Nope"}}),
      "invalid accelerator `Ctrl+Nope`: unknown key `Nope`");
  // A null accelerator removes the shortcut.
  EXPECT_EQ(value("plugin:menu|set_accelerator", {{"rid", item["rid"]}, {"accelerator", nullptr}}),
            nullptr);

  auto separator = value("plugin:menu|new", {{"kind", "separator"}});
  // The separator goes in at position 1, between the submenu and the check item; remove_at then
  // returns the removed entry's description.
  EXPECT_EQ(value("plugin:menu|insert",
                  {{"rid", menu["rid"]}, {"items", {separator["rid"]}}, {"position", 1}}),
            nullptr);
  EXPECT_EQ(value("plugin:menu|remove_at", {{"rid", menu["rid"]}, {"position", 1}})["kind"],
            "separator");
  EXPECT_EQ(value("plugin:menu|prepend", {{"rid", menu["rid"]}, {"items", {separator["rid"]}}}),
            nullptr);
  // remove takes the item's rid rather than a position.
  EXPECT_EQ(value("plugin:menu|remove", {{"rid", menu["rid"]}, {"item", separator["rid"]}}),
            nullptr);
  // A menu cannot be nested; only a submenu can be an item.
  EXPECT_EQ(error("plugin:menu|append", {{"rid", submenu["rid"]}, {"items", {menu["rid"]}}}),
            fmt::format("resource id {} is a menu and cannot be an item; make it a submenu",
                        menu["rid"].get<int>()));
  // A plain item cannot hold items.
  EXPECT_EQ(
      error("plugin:menu|append", {{"rid", item["rid"]}, {"items", json::array()}}),
      fmt::format("resource id {} is a menu item, not a menu or submenu", item["rid"].get<int>()));
  EXPECT_TRUE(
      error("plugin:menu|new", {{"kind", "wheel"}}).starts_with("unknown menu kind `wheel`"));
  // A predefined item needs an action, and its text comes from that action, so "copy" gives
  // "Copy".
  EXPECT_EQ(error("plugin:menu|new", {{"kind", "predefined"}}),
            "invalid args `action` for command `plugin:menu|new`: command plugin:menu|new missing "
            "required key action");
  EXPECT_EQ(
      value(
          "plugin:menu|text",
          {{"rid", value("plugin:menu|new", {{"kind", "predefined"}, {"action", "copy"}})["rid"]}}),
      "Copy");
  // A refused creation leaves nothing behind in the table.
  auto before = services.resources.size();
  // Creating a menu from an item that already sits in a submenu is refused here.
  EXPECT_FALSE(call("plugin:menu|new", json{{"kind", "menu"}, {"items", {item["rid"]}}}));
  // The refused creation added no entry to the table.
  EXPECT_EQ(services.resources.size(), before);

  // Closing the page's handle leaves an item inside its menu.
  EXPECT_EQ(value("plugin:resources|close", {{"rid", item["rid"]}}), nullptr);
  // Closing drops only the table's id; the menu still holds the item, so get by id still finds it
  // with its changed text.
  EXPECT_EQ(value("plugin:menu|get", {{"rid", menu["rid"]}, {"id", "open"}})["text"], "Open…");

  // The default menu has three groups, with Edit second holding 8 entries.
  auto defaults = value("plugin:menu|create_default", json::object());
  auto groups = value("plugin:menu|items", {{"rid", defaults["rid"]}});
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[1]["text"], "Edit");
  EXPECT_EQ(value("plugin:menu|items", {{"rid", groups[1]["rid"]}}).size(), 8u);
  // A command meant only for another platform answers "not available" instead of failing
  // otherwise.
  EXPECT_EQ(error("plugin:menu|set_as_help_menu_for_nsapp", {{"rid", defaults["rid"]}}),
            "Command plugin:menu|set_as_help_menu_for_nsapp is not available on this platform");
}

TEST_F(ShellCommands, ActivatingItemsTellsThePage) {
  auto check = value("plugin:menu|new", {{"kind", "check"}, {"id", "mute"}});
  auto node = *services.resources.get_as<MenuNode>(check["rid"].get<ResourceId>(), "menu item");
  // Activating a check item flips it: the first event reports true and the second false.
  services.activate(*node);
  services.activate(*node);
  node->enabled = false;
  services.activate(*node);  // a disabled item does nothing
  // The disabled activation emitted nothing, so there are two events, not three.
  ASSERT_EQ(app.emitted.size(), 2u);
  EXPECT_EQ(app.emitted[0].first, "menu://activated");
  EXPECT_EQ(app.emitted[0].second,
            json({{"id", "mute"}, {"rid", check["rid"]}, {"checked", true}}));
  EXPECT_EQ(app.emitted[1].second["checked"], false);
}

TEST_F(ShellCommands, AppListenersAcceptOnlyTheShellsAppEvents) {
  // register_listener answers the handler id and stores it under the event name.
  EXPECT_EQ(
      value("plugin:app|register_listener", {{"event", "app://focus-changed"}, {"handler", 4}}), 4);
  EXPECT_EQ(listeners.handlers_of("app://focus-changed"), std::vector<std::int64_t>{4});
  // Only names on the shell's list of app events are accepted, and the error lists them.
  EXPECT_TRUE(
      error("plugin:app|register_listener", {{"event", "update-progress"}, {"handler", 5}})
          .starts_with("unknown app event `update-progress`: expected one of app://focus-changed"));
  EXPECT_EQ(value("plugin:app|shell_version", json::object()), "1.0.0");
  // The fake app has no window, so window commands report it as missing.
  EXPECT_EQ(error("plugin:window|is_maximized", json::object()), "window not found");
  EXPECT_EQ(error("plugin:window|scene_identifier", json::object()),
            "Command plugin:window|scene_identifier is not available on this platform");
}

// The listener table takes each handler once per event, and has a limit whose
// text says what to do; both listen commands share it.
TEST_F(ShellCommands, ListenersAreKeptOnceAndBounded) {
  for (int i = 0; i < 3; ++i) {
    // The same handler on the same event is kept once, however often it is added.
    EXPECT_EQ(value("plugin:event|listen", {{"event", "tick"}, {"handler", 7}}), 7);
  }
  EXPECT_EQ(
      value("plugin:app|register_listener", {{"event", "app://focus-changed"}, {"handler", 7}}), 7);
  EXPECT_EQ(listeners.handlers_of("tick"), std::vector<std::int64_t>{7});
  EXPECT_EQ(listeners.size(), 2u);
  EXPECT_EQ(value("plugin:event|unlisten", {{"event", "tick"}, {"eventId", 7}}), nullptr);
  EXPECT_TRUE(listeners.handlers_of("tick").empty());

  // After the unlisten one entry is left, so this fills entries 1 up to 9999, alternating between
  // "odd" and "even", to reach the limit of 10000.
  for (std::int64_t id = listeners.size(); id < std::int64_t(EventListeners::max_listeners); ++id) {
    ASSERT_TRUE(listeners.add(id % 2 ? "odd" : "even", id));
  }
  std::string full =
      "cannot listen to `tick`: the page already has 10000 event listeners, the most it may have; "
      "remove listeners it no longer needs first";
  // Both listen commands share one table and one limit, and the error names the event that was
  // refused.
  EXPECT_EQ(error("plugin:event|listen", {{"event", "tick"}, {"handler", 1}}), full);
  EXPECT_EQ(
      error("plugin:app|register_listener", {{"event", "app://monitors-changed"}, {"handler", 1}}),
      "cannot listen to `app://monitors-changed`: the page already has 10000 event listeners, "
      "the most it may have; remove listeners it no longer needs first");
  // A handler already there is still answered as listening; one removed makes room.
  EXPECT_EQ(value("plugin:event|listen", {{"event", "odd"}, {"handler", 3}}), 3);
  // Removing one entry frees a place, and tick then fits.
  EXPECT_EQ(value("plugin:event|unlisten", {{"event", "odd"}, {"eventId", 3}}), nullptr);
  EXPECT_EQ(value("plugin:event|listen", {{"event", "tick"}, {"handler", 1}}), 1);

  // Emptying the table lets the name-length limit be tested alone: 1024 bytes is accepted, 1025 is
  // refused.
  listeners.clear();
  EXPECT_EQ(error("plugin:event|listen", {{"event", std::string(1025, 'e')}, {"handler", 1}}),
            "an event name of 1025 bytes is longer than the 1024 bytes allowed");
  EXPECT_EQ(value("plugin:event|listen", {{"event", std::string(1024, 'e')}, {"handler", 1}}), 1);
}

TEST(BundleType, DebWhenRunFromThePackagesFolder) {
  // "deb" is answered only for an executable placed directly in /usr/bin. A deeper path, a
  // directory path with a trailing slash, another folder or an empty path answers nothing.
  EXPECT_EQ(bundle_type_of("/usr/bin/velloscape"), "deb");
  for (const char* path :
       {"/usr/local/bin/velloscape", "/work/build/velloscape", "/usr/bin/", "/usr/bin/x/y", ""}) {
    EXPECT_FALSE(bundle_type_of(path)) << path;
  }
}

TEST(MonitorContaining, AnswersTheMonitorHoldingThePointOrNothing) {
  std::vector<Monitor> monitors(2);
  monitors[0].name = "left";
  monitors[0].size = {1920, 1080};
  monitors[1].name = "right";
  monitors[1].position = {1920, -200};
  monitors[1].size = {2560, 1440};
  // A monitor's own top-left corner counts as inside, and so does 1919.5 on the left monitor. Its
  // bottom edge does not: y 1080 is past the 1080 rows that start at 0. At (1000, 1080) the right
  // monitor does not help either, since its x starts at 1920.
  EXPECT_EQ(monitor_containing(monitors, 0, 0)->name, "left");
  EXPECT_EQ(monitor_containing(monitors, 1919.5, 1079)->name, "left");
  EXPECT_EQ(monitor_containing(monitors, 1920, -200)->name, "right");
  EXPECT_FALSE(monitor_containing(monitors, 1000, 1080));
  EXPECT_FALSE(monitor_containing(monitors, -1, 5));
  // A very large coordinate simply falls outside every monitor.
  EXPECT_FALSE(monitor_containing(monitors, 1e300, 0));
  // A monitor with no work area set reports zeros for it.
  EXPECT_EQ(to_json(monitors[1])["workArea"],
            json::parse(R"({"position":{"x":0,"y":0},"size":{"width":0,"height":0}})"));
}

}  // namespace
}  // namespace velloscape::webview::commands
