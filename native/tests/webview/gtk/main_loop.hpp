#pragma once
// For the tests of commands that answer later, from the GLib main loop (image
// decoding in a child process): the loop runs until the answer is there.

#include "webview/gtk/image_decoding.hpp"

#include <glib.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

namespace velloscape::webview::gtk::fixtures {

// Runs the default main context until `done` holds; false when the guard
// passes first (a generous one: a loaded machine starts children slowly).
inline bool loop_until(const std::function<bool()>& done,
                       std::chrono::seconds guard = std::chrono::seconds(120)) {
  auto deadline = std::chrono::steady_clock::now() + guard;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) ::usleep(1000);
  }
  return true;
}

// The decoder child built for the tests, with the given limits.
inline ImageDecoderProcess test_decoder(ImageDecoderLimits limits = {}) {
  return {{VELLOSCAPE_BINARY_DIR "/tests/image_decoder_for_tests", std::string(image_decoder_flag)},
          limits};
}

}  // namespace velloscape::webview::gtk::fixtures
