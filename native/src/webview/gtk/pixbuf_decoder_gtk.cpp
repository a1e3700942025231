// The platform's decoder on Linux: gdk-pixbuf and its loaders (libpng,
// libjpeg, librsvg, …). It runs in the decoder child (image_decoding.hpp),
// never in the window's process.
#include "webview/gtk/command_forms.hpp"
#include "webview/gtk/gobject_ptr.hpp"
#include "webview/gtk/image_decoding.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace velloscape::webview::gtk {

// The command interfaces this file gives a GTK form.
using namespace commands;

namespace {

// Records the size read from the image header, and whether check_image_size refused it, for
// decode_pixels to report.
struct SizeGuard {
  int width = 0;
  int height = 0;
  bool refused = false;
};

// Checks the size again, accepts only 8-bit RGB or RGBA, and copies into tightly packed RGBA rows.
// Source rows are read by rowstride, which can exceed width × channels; e.g. three RGB pixels use
// 9 bytes but a row may span 12.
std::expected<DecodedPixels, std::string> pixels_of(GdkPixbuf* pixbuf) {
  int width = gdk_pixbuf_get_width(pixbuf);
  int height = gdk_pixbuf_get_height(pixbuf);
  // Negative sizes count as 0 for the check.
  if (auto checked =
          check_image_size(std::uint64_t(std::max(width, 0)), std::uint64_t(std::max(height, 0)));
      !checked) {
    return std::unexpected(checked.error());
  }
  int channels = gdk_pixbuf_get_n_channels(pixbuf);
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || (channels != 3 && channels != 4)) {
    return std::unexpected(std::string("failed to decode image: an unsupported pixel format"));
  }
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  DecodedPixels decoded{std::uint32_t(width), std::uint32_t(height),
                        std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 4)};
  for (int y = 0; y < height; ++y) {
    const guint8* row = pixels + std::ptrdiff_t(y) * stride;
    std::uint8_t* out = decoded.rgba.data() + std::size_t(y) * std::size_t(width) * 4;
    if (channels == 4) {
      // Four-channel rows already hold RGBA and are copied whole.
      std::memcpy(out, row, std::size_t(width) * 4);
      continue;
    }
    for (int x = 0; x < width; ++x) {
      out[x * 4 + 0] = row[x * 3 + 0];
      out[x * 4 + 1] = row[x * 3 + 1];
      out[x * 4 + 2] = row[x * 3 + 2];
      // Three-channel pixels become fully opaque.
      out[x * 4 + 3] = 255;
    }
  }
  return decoded;
}

}  // namespace

std::expected<DecodedPixels, std::string> decode_pixels(std::span<const std::uint8_t> bytes) {
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  SizeGuard guard;
  // The size is known from the header: an image too large is stopped there,
  // before its pixels are allocated (a size of 0 tells the loader to stop).
  g_signal_connect(loader.get(), "size-prepared",
                   G_CALLBACK(+[](GdkPixbufLoader* loader, int width, int height, gpointer data) {
                     auto* guard = static_cast<SizeGuard*>(data);
                     guard->width = width;
                     guard->height = height;
                     if (!check_image_size(std::uint64_t(std::max(width, 0)),
                                           std::uint64_t(std::max(height, 0)))) {
                       guard->refused = true;
                       gdk_pixbuf_loader_set_size(loader, 0, 0);
                     }
                   }),
                   &guard);

  GError* error = nullptr;
  // Fed in pieces, so that a refused size stops the feeding.
  constexpr std::size_t piece = 64 * 1024;
  bool written = true;
  // Feeding stops at the end of the data, at the first failed write, or as soon as the size
  // handler has refused the image.
  for (std::size_t offset = 0; offset < bytes.size() && written && !guard.refused;
       offset += piece) {
    std::size_t length = std::min(piece, bytes.size() - offset);
    written = gdk_pixbuf_loader_write(loader.get(), bytes.data() + offset, length, &error);
  }
  // Always closed: a loader must not be finalised open.
  GError* close_error = nullptr;
  // The close error is asked for only after clean writes, since `error` already holds a failed
  // write's error and is not overwritten.
  bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &close_error : nullptr);
  // The guard is a local, so its handler is removed before the function returns.
  g_signal_handlers_disconnect_by_data(loader.get(), &guard);

  if (guard.refused) {
    g_clear_error(&error);
    g_clear_error(&close_error);
    // The check is run again to get its message; the generic text is used only if it now passes on
    // the recorded size.
    auto refusal = check_image_size(std::uint64_t(std::max(guard.width, 0)),
                                    std::uint64_t(std::max(guard.height, 0)));
    return std::unexpected(refusal ? std::string("an image of that size is refused")
                                   : refusal.error());
  }
  if (!written || !closed) {
    GError* failure = error ? error : close_error;
    // A failure that leaves no GError is reported as data that is no image.
    std::string why = failure ? failure->message : "the data is no image";
    g_clear_error(&error);
    g_clear_error(&close_error);
    return std::unexpected(fmt::format("failed to decode image: {}", why));
  }
  // The loader still owns this pixbuf, and pixels_of copies its pixels before the loader is
  // released.
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!pixbuf)
    return std::unexpected(std::string("failed to decode image: the data holds no picture"));
  return pixels_of(pixbuf);
}

GdkPixbuf* pixbuf_of(const Image& image) {
  // g_bytes_new copies the RGBA bytes, so the pixbuf does not depend on the Image after this call.
  // The caller gets the new pixbuf's reference, with rows of width * 4 bytes.
  GBytes* bytes = g_bytes_new(image.rgba().data(), image.rgba().size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(image.width()),
                                int(image.height()), int(image.width()) * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace velloscape::webview::gtk
