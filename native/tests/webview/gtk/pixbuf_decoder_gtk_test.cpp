// The platform's decoder in this process: gdk-pixbuf and its loaders.
#include "webview/commands/image_samples.hpp"
#include "webview/gtk/image_decoding.hpp"
#include "webview/gtk/image_samples.hpp"

#include <gtest/gtest.h>

namespace velloscape::webview::gtk {
namespace {

using commands::image_from_rgba;
using commands::fixtures::bytes_of;
using commands::fixtures::sample_rgba;
using fixtures::encode;

// The start of a PNG file of the given size: signature, header and the start
// of the pixel data (libpng reports the size when the data begins).
std::vector<std::uint8_t> png_header(std::uint32_t width, std::uint32_t height) {
  // The chunk type and its 13 data bytes are gathered first, because the CRC covers exactly these:
  // 4 for the width, 4 for the height and 5 format bytes.
  std::vector<std::uint8_t> chunk = {'I', 'H', 'D', 'R'};
  for (std::uint32_t value : {width, height}) {
    // Writes big-endian, as PNG stores integers: shifts of 24, 16, 8 and 0 give the bytes from
    // most to least significant, so 100000 becomes 0, 1, 134, 160.
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(std::uint8_t(value >> shift));
  }
  chunk.insert(chunk.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
  // Bitwise CRC-32: start from all ones, XOR in each byte, then take eight shift steps. 0u - (crc
  // & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is XORed in
  // only then. The result is inverted after the loop.
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::uint8_t byte : chunk) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
  }
  crc ^= 0xFFFFFFFF;
  // The IHDR length of 13 follows the signature, matching the data bytes above.
  std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
  file.insert(file.end(), chunk.begin(), chunk.end());
  for (int shift = 24; shift >= 0; shift -= 8) file.push_back(std::uint8_t(crc >> shift));
  // The IDAT chunk declares more data than the 64 zero bytes that follow, so the file is never
  // complete.
  file.insert(file.end(), {0, 0, 0x10, 0, 'I', 'D', 'A', 'T', 0x78, 0x9C});
  file.resize(file.size() + 64, 0);
  return file;
}

TEST(Image, DecodesPngIcoAndSvgToTheSamePixels) {
  auto original = *image_from_rgba(sample_rgba(), 3, 2);
  // png and ico keep alpha and lose nothing, so the pixels must come back byte for byte.
  for (const char* format : {"png", "ico"}) {
    auto decoded = decode_pixels(encode(*original, format));
    ASSERT_TRUE(decoded) << format << ": " << decoded.error();
    EXPECT_EQ(decoded->width, 3u) << format;
    EXPECT_EQ(decoded->height, 2u) << format;
    EXPECT_EQ(decoded->rgba, original->rgba()) << format;
  }
  // JPEG has no alpha and loses detail: the size survives, every pixel is opaque.
  auto jpeg = decode_pixels(encode(*original, "jpeg"));
  ASSERT_TRUE(jpeg) << jpeg.error();
  EXPECT_EQ(jpeg->rgba.size(), 24u);
  // Indices 3, 7 and so on up to 23 are the alpha bytes of the six pixels of the 3x2 image.
  for (std::size_t i = 3; i < 24; i += 4) EXPECT_EQ(jpeg->rgba[i], 255);

  auto svg = decode_pixels(bytes_of(R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="3">
      <rect width="4" height="3" fill="#ff0000"/></svg>)"));
  ASSERT_TRUE(svg) << svg.error();
  EXPECT_EQ(svg->width, 4u);
  EXPECT_EQ(svg->height, 3u);
  // The first pixel of the red rectangle must be opaque red.
  EXPECT_EQ(std::vector<std::uint8_t>(svg->rgba.begin(), svg->rgba.begin() + 4),
            (std::vector<std::uint8_t>{255, 0, 0, 255}));
}

TEST(Image, BadOrHugeDataIsAnErrorText) {
  auto png = encode(**image_from_rgba(sample_rgba(), 3, 2), "png");
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* starts_with;
  } cases[] = {
      {"empty", {}, "failed to decode image: "},
      {"garbage", bytes_of("definitely not an image"), "failed to decode image: "},
      {"truncated png", std::vector<std::uint8_t>(png.begin(), png.begin() + png.size() / 2),
       "failed to decode image: "},
      {"huge png", png_header(100000, 100000), "an image of 100000x100000 pixels is larger than"},
      {"huge svg",
       bytes_of(R"(<svg xmlns="http://www.w3.org/2000/svg" width="90000" height="90000"/>)"),
       "an image of 90000x90000 pixels is larger than"},
  };
  // Only the start of each message is checked; the rest comes from the decoder.
  for (const auto& c : cases) {
    auto decoded = decode_pixels(c.bytes);
    ASSERT_FALSE(decoded) << c.name;
    EXPECT_TRUE(decoded.error().starts_with(c.starts_with)) << c.name << ": " << decoded.error();
  }
}

}  // namespace
}  // namespace velloscape::webview::gtk
