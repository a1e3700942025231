/*
 * Lets a second launch hand its working folder and arguments to the running instance.
 * build_handoff_text joins them with '|' within max_handoff_bytes and split_handoff_text reads
 * them back in the receiver. The facility opens the app's instance channel and acts on its
 * outcome: a handed-off launch flushes output and exits at once, the first instance keeps the
 * channel until the app exits, and without a receiver the channel is dropped.
 */
#include "webview/single_instance.hpp"

#include "platform/log/standard_output.hpp"
#include "platform/utf8.hpp"

#include <cstdio>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <stdlib.h>
#else
#include <unistd.h>
#endif

namespace velloscape::webview {

namespace {

std::string current_folder() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::current_path(error);
  // An unreadable working folder gives an empty text.
  if (error) return {};
#if defined(_WIN32)
  // u8string yields UTF-8 bytes on Windows, where string() would not.
  auto text = folder.u8string();
  return std::string(text.begin(), text.end());
#else
  return folder.string();
#endif
}

}  // namespace

std::string build_handoff_text(std::string_view working_folder,
                               std::span<const std::string> arguments) {
  // Room for the text without its terminating NUL.
  constexpr std::size_t room = max_handoff_bytes - 1;
  std::string text;
  // A folder that is not UTF-8 or too long is left out, but the bar still follows, so the first
  // piece stays the folder.
  if (platform::is_valid_utf8(working_folder) && working_folder.size() < room)
    text = working_folder;
  text += '|';
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string argument = platform::to_valid_utf8(arguments[i]);
    // Arguments are kept in order until one would overflow; it and all later ones are dropped.
    if (text.size() + (i ? 1 : 0) + argument.size() > room) break;
    if (i) text += '|';
    text += argument;
  }
  return text;
}

Handoff split_handoff_text(std::string_view bytes) {
  // Everything from the first NUL is ignored. Splitting always gives a folder: "" gives an empty
  // folder and no arguments, and "/a|" gives "/a" and one empty argument.
  bytes = bytes.substr(0, bytes.find('\0'));
  std::string text = platform::to_valid_utf8(bytes);
  Handoff handoff;
  std::size_t start = 0;
  bool first = true;
  while (true) {
    std::size_t bar = text.find('|', start);
    std::string piece = text.substr(start, bar == std::string::npos ? bar : bar - start);
    if (first) {
      handoff.working_folder = std::move(piece);
      first = false;
    } else {
      handoff.arguments.push_back(std::move(piece));
    }
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return handoff;
}

void focus_main_window(App& app, const std::vector<std::string>&, const std::string&) {
  app.focus_main_window();
}

SingleInstanceFacility::SingleInstanceFacility(SecondLaunchCallback callback)
    : callback_(std::move(callback)) {}

void SingleInstanceFacility::setup(App& app) {
  channel_ = app.open_instance_channel();
  // A platform without a channel runs every launch as an instance of its own.
  if (!channel_) return;
  std::string text = build_handoff_text(current_folder(), app.arguments());
  // The callback runs in the first instance for each later launch that hands off.
  auto outcome = channel_->start(text, [&app, callback = callback_](std::string_view bytes) {
    Handoff handoff = split_handoff_text(bytes);
    if (callback) callback(app, handoff.arguments, handoff.working_folder);
  });
  switch (outcome) {
    case InstanceChannel::Outcome::handed_off:
      // The running instance has it; this launch ends before any other
      // facility, window or log file is touched. No static destructors run
      // while other threads may live.
      std::fflush(stdout);
      std::fflush(stderr);
      platform::log::flush_standard_output(std::chrono::seconds(1));
      ::_exit(0);
    case InstanceChannel::Outcome::first_instance:
      // The first instance releases the channel when the app exits.
      app.on_exit([channel = channel_] { channel->release(); });
      break;
    case InstanceChannel::Outcome::no_receiver:
      // Without a receiver this launch runs without a channel.
      channel_.reset();
      break;
  }
}

}  // namespace velloscape::webview
