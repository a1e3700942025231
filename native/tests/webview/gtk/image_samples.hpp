/*
 * Encodes a test image into the bytes of a gdk-pixbuf format, such as png, jpeg or ico, so decoder
 * tests can read them back.
 */
#pragma once
// The small pictures of the image tests in encoded forms, written by gdk-pixbuf.

#include "webview/commands/image.hpp"
#include "webview/gtk/command_forms.hpp"
#include "webview/gtk/gobject_ptr.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace velloscape::webview::gtk::fixtures {

inline std::vector<std::uint8_t> encode(const commands::Image& image, const char* format) {
  GObjectPtr<GdkPixbuf> pixbuf(pixbuf_of(image));
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, format, &error, nullptr)) {
    // Marks the test failed but carries on with an empty vector; the GError is freed once its
    // message is read.
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return {};
  }
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  g_free(buffer);
  return bytes;
}

}  // namespace velloscape::webview::gtk::fixtures
