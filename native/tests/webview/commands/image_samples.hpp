#pragma once
// Small pictures for the image tests: raw pixels and their encoded forms.

#include "platform/webview/commands/gtk_forms.hpp"
#include "platform/webview/gobject_ptr.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace velloscape::platform::webview::commands::fixtures {

// A 3x2 picture with distinct, partly transparent pixels.
inline std::vector<std::uint8_t> sample_rgba() {
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < 6; ++i) {
    rgba.insert(rgba.end(), {std::uint8_t(i * 40), std::uint8_t(255 - i * 30), std::uint8_t(i * 7),
                             std::uint8_t(i == 0 ? 0 : 255)});
  }
  return rgba;
}

inline std::vector<std::uint8_t> encode(const Image& image, const char* format) {
  GObjectPtr<GdkPixbuf> pixbuf(pixbuf_of(image));
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, format, &error, nullptr)) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return {};
  }
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  g_free(buffer);
  return bytes;
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

}  // namespace velloscape::platform::webview::commands::fixtures
