/*
 * Keeps one running instance per identifier and passes later launches to it.
 * SingleInstanceFacility::setup opens an InstanceChannel named by the identifier and starts it
 * with a handoff text of the working folder and arguments; a second launch hands that text over
 * and exits, while the first instance splits each text it receives with split_handoff_text and
 * passes it to the callback. The UTF-8 helpers keep the '|'-joined text valid UTF-8 on both sides,
 * replacing broken sequences rather than refusing them.
 */
#include "platform/webview/single_instance.hpp"

#include <cstdio>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <stdlib.h>
#else
#include <unistd.h>
#endif

namespace velloscape::platform::webview {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at the start of `bytes`, or 0 with
// `invalid` set to the length of its maximal invalid part (at least 1).
std::size_t valid_sequence(std::string_view bytes, std::size_t& invalid) {
  // Example: "\xE2\x82" at the end of the input has a lead needing three bytes, so the missing
  // third byte gives invalid 2 and one replacement covers both; "\xE0\x80" fails at the second
  // byte because E0 needs at least A0, giving invalid 1.
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    invalid = 1;
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    bool ok = i < bytes.size() &&
              (i == 1 ? byte(i) >= low && byte(i) <= high : byte(i) >= 0x80 && byte(i) <= 0xBF);
    if (!ok) {
      invalid = i;
      return 0;
    }
  }
  return length;
}

std::string current_folder() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::current_path(error);
  // An unreadable working folder is sent as empty.
  if (error) return {};
#if defined(_WIN32)
  // u8string keeps the folder in UTF-8 on Windows; elsewhere the native bytes go on and are
  // checked by build_handoff_text.
  auto text = folder.u8string();
  return std::string(text.begin(), text.end());
#else
  return folder.string();
#endif
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t invalid = 0;
    std::size_t length = valid_sequence(bytes, invalid);
    if (length == 0) return false;
    bytes.remove_prefix(length);
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    std::size_t invalid = 0;
    if (std::size_t length = valid_sequence(bytes, invalid)) {
      text.append(bytes.substr(0, length));
      bytes.remove_prefix(length);
    } else {
      text.append(replacement);
      bytes.remove_prefix(invalid);
    }
  }
  return text;
}

std::string build_handoff_text(std::string_view working_folder,
                               std::span<const std::string> arguments) {
  // Example: folder "/home/u" with arguments a and b gives "/home/u|a|b"; a folder that is not
  // valid UTF-8 is sent as empty, while arguments are repaired.
  std::string text = is_valid_utf8(working_folder) ? std::string(working_folder) : std::string();
  text += '|';
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i) text += '|';
    text += to_valid_utf8(arguments[i]);
  }
  return text;
}

Handoff split_handoff_text(std::string_view bytes) {
  // Stops at the first NUL byte and repairs the rest, so the callback only sees valid UTF-8.
  bytes = bytes.substr(0, bytes.find('\0'));
  std::string text = to_valid_utf8(bytes);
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
  channel_ = std::make_shared<InstanceChannel>(app.config().identifier);
  std::string text = build_handoff_text(current_folder(), app.arguments());
  // The receiver captures app by reference and its own copy of the callback; with a null callback
  // received handoffs are dropped.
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
      ::_exit(0);
    case InstanceChannel::Outcome::first_instance:
      // The channel is released when the app exits, kept alive until then by the lambda's copy of
      // the shared pointer.
      app.on_exit([channel = channel_] { channel->release(); });
      break;
    case InstanceChannel::Outcome::no_receiver:
      // Without a receiver the launch goes on as a plain instance, holding no channel.
      channel_.reset();
      break;
  }
}

}  // namespace velloscape::platform::webview
