/*
 * Registers the "plugin:tray|…" commands. "new" reads every option, refuses an id already taken by
 * a live or pending icon, and asks the TrayHost to create the icon. It answers the page only when
 * the host calls back, after the icon is in the resource table. "get_by_id" and "remove_by_id"
 * look icons up by their text id, and each setter first resolves the "rid" argument to a
 * TrayResource through add_tray_command.
 */
#include "webview/commands/command_set.hpp"
#include "webview/commands/register_commands.hpp"

#include <fmt/format.h>

#include <set>

namespace velloscape::webview::commands {

namespace {

using json = nlohmann::json;

// A linear scan of the live tray icons by their text id; null when none matches.
std::shared_ptr<TrayResource> find_tray(const ShellServices& services, std::string_view id) {
  for (const auto& [rid, tray] : services.resources.all_of<TrayResource>()) {
    if (tray->id == id) return tray;
  }
  return nullptr;
}

std::expected<std::shared_ptr<Image>, std::string> read_icon(const ShellServices& services,
                                                             const Invocation& call) {
  return read_optional_resource<Image>(services, call, "icon", "image");
}

std::expected<std::shared_ptr<MenuNode>, std::string> read_menu(const ShellServices& services,
                                                                const Invocation& call) {
  auto menu = read_optional_resource<MenuNode>(services, call, "menu", "menu");
  // A null result passes through unchecked; a menu node of any other menu kind, such as a check
  // item, is refused with the wrong-kind text.
  if (menu && *menu && (*menu)->menu_kind() != MenuKind::menu) {
    return std::unexpected(wrong_kind_text((*menu)->rid, (*menu)->kind(), "menu"));
  }
  return menu;
}

// Reads every option of "plugin:tray|new"; the id is checked by the caller.
std::expected<TrayOptions, std::string> read_options(const ShellServices& services,
                                                     const Invocation& call) {
  TrayOptions options;
  auto id = read_optional_argument<std::string>(call, "id");
  if (!id) return std::unexpected(id.error());
  // An absent id becomes empty, and "new" later replaces it with the resource id's text.
  options.id = id->value_or("");
  auto icon = read_icon(services, call);
  if (!icon) return std::unexpected(icon.error());
  options.icon = *icon;
  // Each key writes its optional text through the paired pointer, so an absent key leaves the
  // field empty; the first bad value ends the read with its error.
  for (auto [key, target] :
       {std::pair{"tooltip", &options.tooltip}, std::pair{"title", &options.title},
        std::pair{"tempDirPath", &options.temp_dir}}) {
    auto text = read_optional_argument<std::string>(call, key);
    if (!text) return std::unexpected(text.error());
    *target = *text;
  }
  auto menu = read_menu(services, call);
  if (!menu) return std::unexpected(menu.error());
  options.menu = *menu;
  // An absent flag means true: the icon shows, and its menu opens on a left click, unless the page
  // says otherwise.
  for (auto [key, target] : {std::pair{"visible", &options.visible},
                             std::pair{"showMenuOnLeftClick", &options.show_menu_on_left_click}}) {
    auto flag = read_optional_argument<bool>(call, key);
    if (!flag) return std::unexpected(flag.error());
    *target = flag->value_or(true);
  }
  return options;
}

// A change of one tray icon, by its resource id.
void add_tray_command(
    ShellServices& services, std::string_view name,
    std::function<CommandAnswer(ShellServices&, const Invocation&, TrayResource&)> body) {
  add_command(services, "tray", name,
              [&services, body = std::move(body)](const Invocation& call) -> CommandAnswer {
                // Each setter fails with the unknown-id or wrong-kind text before its body runs,
                // so a body always gets a tray resource from the table.
                auto tray = read_resource<TrayResource>(services, call, "rid", "tray icon");
                if (!tray) return std::unexpected(tray.error());
                return body(services, call, **tray);
              });
}

// Turns a setter's void result into the command's answer: null on success, otherwise the error
// text.
CommandAnswer done(std::expected<void, std::string> result) {
  if (!result) return std::unexpected(result.error());
  return nullptr;
}

}  // namespace

void register_tray_commands(ShellServices& services) {
  // Ids of icons still being created, so that two quick calls cannot both take one.
  auto pending = std::make_shared<std::set<std::string, std::less<>>>();
  // The pending set is shared through a pointer, so it outlives this function and is seen by every
  // later "new" and by each creation callback.
  add_deferred_command(services, "tray", "new", [&services, pending](Invocation call) {
    auto options = read_options(services, call);
    if (!options) return call.responder.answer(std::unexpected(options.error()));
    // Only a non-empty id is checked; icons created without ids each get an id of their own later.
    if (!options->id.empty() &&
        (find_tray(services, options->id) || pending->contains(options->id))) {
      return call.responder.answer(
          std::unexpected(fmt::format("a tray icon with the id `{}` already exists", options->id)));
    }
    pending->insert(options->id);
    // Filled in once the icon is in the table; events before that carry rid 0.
    auto identity = std::make_shared<std::pair<std::string, ResourceId>>(options->id, 0);
    // Whatever the platform reports, the page gets the icon's id and rid added; any kind but
    // "scroll" is sent as a click.
    TrayEventSink events = [&services, identity](std::string_view kind, json details) {
      details["id"] = identity->first;
      details["rid"] = identity->second;
      services.app.emit(kind == "scroll" ? tray_scroll_event : tray_click_event, details);
    };
    // Copied before `options` is moved into create, because the callback still needs the id after
    // that.
    auto requested_id = options->id;
    services.tray->create(std::move(*options), std::move(events),
                          [&services, pending, identity, requested_id, responder = call.responder](
                              std::expected<std::unique_ptr<TrayIcon>, std::string> created) {
                            // Erased first, on every outcome, so a failed creation frees its id
                            // for another try.
                            pending->erase(requested_id);
                            if (!created) return responder.answer(std::unexpected(created.error()));
                            auto tray =
                                std::make_shared<TrayResource>(requested_id, std::move(*created));
                            auto rid = services.resources.add(tray);
                            // When the ids have run out, `tray` is dropped on return and the icon
                            // goes with it.
                            if (!rid) return responder.answer(std::unexpected(rid.error()));
                            // An icon created without an id takes its resource id as text: rid 5
                            // gives the id "5".
                            if (tray->id.empty()) tray->id = std::to_string(*rid);
                            *identity = {tray->id, *rid};
                            // The identity was filled in just before, so from now on events carry
                            // the same id and rid that this answer gives the page.
                            responder.answer(json{{"rid", *rid}, {"id", tray->id}});
                          });
  });
  add_command(services, "tray", "get_by_id", [&services](const Invocation& call) -> CommandAnswer {
    auto id = read_argument(call, "id");
    if (!id) return std::unexpected(id.error());
    // The first match is answered; no match answers null rather than an error.
    for (const auto& [rid, tray] : services.resources.all_of<TrayResource>()) {
      if (tray->id == *id) return rid;
    }
    return nullptr;
  });
  add_command(services, "tray", "remove_by_id",
              [&services](const Invocation& call) -> CommandAnswer {
                auto id = read_argument(call, "id");
                if (!id) return std::unexpected(id.error());
                for (const auto& [rid, tray] : services.resources.all_of<TrayResource>()) {
                  // Closing drops the table's hold, and with it the icon when nothing else holds
                  // the resource.
                  if (tray->id == *id) return done(services.resources.close(rid));
                }
                // Unlike in get_by_id, an unknown id here is an error.
                return std::unexpected(fmt::format("no tray icon has the id `{}`", *id));
              });
  auto set_icon = [](ShellServices& services, const Invocation& call,
                     TrayResource& tray) -> CommandAnswer {
    auto icon = read_icon(services, call);
    if (!icon) return std::unexpected(icon.error());
    // The image goes to the icon as read; the icon's own error text, if any, becomes the answer.
    return done(tray.icon->set_icon(*icon));
  };
  add_tray_command(services, "set_icon", set_icon);
  // Template icons are a macOS notion: elsewhere the flag is read and has no effect.
  add_tray_command(services, "set_icon_as_template",
                   [](ShellServices&, const Invocation& call, TrayResource&) -> CommandAnswer {
                     auto flag = read_argument_as<bool>(call, "asTemplate");
                     if (!flag) return std::unexpected(flag.error());
                     return nullptr;
                   });
  add_tray_command(services, "set_icon_with_as_template",
                   [set_icon](ShellServices& services, const Invocation& call,
                              TrayResource& tray) -> CommandAnswer {
                     // The flag must still be a valid boolean before the icon is set, though its
                     // value is not used.
                     auto flag = read_argument_as<bool>(call, "asTemplate");
                     if (!flag) return std::unexpected(flag.error());
                     return set_icon(services, call, tray);
                   });
  add_tray_command(
      services, "set_menu",
      [](ShellServices& services, const Invocation& call, TrayResource& tray) -> CommandAnswer {
        // The menu is checked as in "new"; a null result is handed to the icon as it is.
        auto menu = read_menu(services, call);
        if (!menu) return std::unexpected(menu.error());
        tray.icon->set_menu(*menu);
        return nullptr;
      });
  add_tray_command(services, "set_show_menu_on_left_click",
                   [](ShellServices&, const Invocation& call, TrayResource& tray) -> CommandAnswer {
                     auto flag = read_argument_as<bool>(call, "onLeftClick");
                     if (!flag) return std::unexpected(flag.error());
                     tray.icon->set_show_menu_on_left_click(*flag);
                     return nullptr;
                   });
  add_tray_command(services, "set_temp_dir_path",
                   [](ShellServices&, const Invocation& call, TrayResource& tray) -> CommandAnswer {
                     // An absent path passes an empty optional to the icon.
                     auto path = read_optional_argument<std::string>(call, "path");
                     if (!path) return std::unexpected(path.error());
                     return done(tray.icon->set_temp_dir(*path));
                   });
  add_tray_command(services, "set_title",
                   [](ShellServices&, const Invocation& call, TrayResource& tray) -> CommandAnswer {
                     // An absent title passes an empty optional to the icon, and the tooltip below
                     // is handled the same way.
                     auto title = read_optional_argument<std::string>(call, "title");
                     if (!title) return std::unexpected(title.error());
                     tray.icon->set_title(*title);
                     return nullptr;
                   });
  add_tray_command(services, "set_tooltip",
                   [](ShellServices&, const Invocation& call, TrayResource& tray) -> CommandAnswer {
                     auto tooltip = read_optional_argument<std::string>(call, "tooltip");
                     if (!tooltip) return std::unexpected(tooltip.error());
                     tray.icon->set_tooltip(*tooltip);
                     return nullptr;
                   });
  add_tray_command(services, "set_visible",
                   [](ShellServices&, const Invocation& call, TrayResource& tray) -> CommandAnswer {
                     // Unlike the title and tooltip, visibility is required and must be a boolean.
                     auto visible = read_argument_as<bool>(call, "visible");
                     if (!visible) return std::unexpected(visible.error());
                     tray.icon->set_visible(*visible);
                     return nullptr;
                   });
}

}  // namespace velloscape::webview::commands
