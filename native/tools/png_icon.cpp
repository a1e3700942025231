// Build-time tool: rewrites an ICO file so that every image is stored
// PNG-compressed, in the same order and at the same sizes, for the Windows
// executable's icon resource. Images that are already PNG are copied as they
// are; 32-bit bitmaps (BGRA rows from the bottom) become RGBA PNGs.
//
// usage: png_icon <icon.ico> <output.ico>

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Every error ends the tool with exit code 1 after naming the problem on stderr; main returns 2
// only for a wrong argument count.
[[noreturn]] void fail(const char* message) {
  std::fprintf(stderr, "png_icon: %s\n", message);
  std::exit(1);
}

// Reads a little-endian 32-bit value and fails if its four bytes run past the data. The last byte
// is widened to uint32 before the 24-bit shift, so its top bit cannot land in an int's sign bit.
std::uint32_t u32(const std::string& d, std::size_t at) {
  if (at + 4 > d.size()) fail("truncated icon file");
  return static_cast<std::uint8_t>(d[at]) | static_cast<std::uint8_t>(d[at + 1]) << 8 |
         static_cast<std::uint8_t>(d[at + 2]) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(d[at + 3])) << 24;
}

std::uint16_t u16(const std::string& d, std::size_t at) {
  if (at + 2 > d.size()) fail("truncated icon file");
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(d[at]) | static_cast<std::uint8_t>(d[at + 1]) << 8);
}

// Writes the low `bytes` bytes of value, least significant first, as the ICO directory stores
// them.
void put_le(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// PNG lengths, dimensions and CRCs are big-endian.
void put_be32(std::string& out, std::uint32_t value) {
  for (int i = 3; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The length counts only the data, while the CRC covers the type and the data together.
void put_chunk(std::string& png, const char* type, const std::string& data) {
  put_be32(png, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  put_be32(png, static_cast<std::uint32_t>(
                    crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// Each row gets filter byte 0, so the pixels go in unchanged. A 16x16 image gives 16 rows of 1+64
// bytes, 1040 bytes before compression. rgba must hold width*height*4 bytes.
std::string encode_png(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba) {
  std::string rows;
  for (std::uint32_t y = 0; y < height; ++y) {
    rows += '\0';  // no filter
    rows.append(reinterpret_cast<const char*>(&rgba[y * width * 4]), width * 4);
  }
  // compressBound is the worst case, so compress2 has room. The buffer is then cut to the length
  // actually written.
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
                static_cast<uLong>(rows.size()), Z_BEST_COMPRESSION) != Z_OK) {
    fail("compression failed");
  }
  packed.resize(size);

  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  put_be32(header, width);
  put_be32(header, height);
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, not interlaced
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", "");
  return png;
}

// A 32-bit bitmap image of an icon: header, BGRA rows from the bottom, mask.
std::string bitmap_to_png(const std::string& image) {
  // The first field is the bitmap header's size, and the pixels start right after it.
  std::uint32_t header = u32(image, 0);
  std::uint32_t width = u32(image, 4);
  // An icon bitmap's height counts the colour image and the mask stacked, so a 32x32 icon stores
  // 64.
  std::uint32_t height = u32(image, 8) / 2;  // colour and mask
  // Offset 14 holds the bits per pixel. Only squares from 1 to 256 pixels are accepted.
  if (u16(image, 14) != 32 || width == 0 || width > 256 || height != width) fail("only square 32-bit bitmaps are supported");
  // Only the colour rows are bounds-checked and read; the mask after them is dropped, since the
  // alpha channel carries transparency.
  if (header + std::size_t{width} * height * 4 > image.size()) fail("truncated bitmap");
  std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
  for (std::uint32_t row = 0; row < height; ++row) {
    for (std::uint32_t column = 0; column < width; ++column) {
      // Rows are stored bottom-up, so output row 0 reads source row height-1. The bytes B,G,R,A
      // are reordered into R,G,B,A.
      std::size_t from = header + (std::size_t{height - 1 - row} * width + column) * 4;
      std::size_t to = (std::size_t{row} * width + column) * 4;
      rgba[to + 0] = static_cast<std::uint8_t>(image[from + 2]);
      rgba[to + 1] = static_cast<std::uint8_t>(image[from + 1]);
      rgba[to + 2] = static_cast<std::uint8_t>(image[from + 0]);
      rgba[to + 3] = static_cast<std::uint8_t>(image[from + 3]);
    }
  }
  return encode_png(width, height, rgba);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: png_icon <icon.ico> <output.ico>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string ico{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The icon header holds a reserved 0, type 1 and the image count.
  if (ico.size() < 6 || u16(ico, 0) != 0 || u16(ico, 2) != 1) fail("not an icon file");
  std::uint16_t count = u16(ico, 4);

  std::vector<std::string> images;
  for (std::uint16_t i = 0; i < count; ++i) {
    // Directory entries are 16 bytes each after the 6-byte header, with the image size at +8 and
    // its offset at +12.
    std::size_t entry = 6 + std::size_t{i} * 16;
    std::uint32_t size = u32(ico, entry + 8);
    std::uint32_t offset = u32(ico, entry + 12);
    if (std::size_t{offset} + size > ico.size()) fail("truncated icon file");
    std::string image = ico.substr(offset, size);
    // An image that starts with the PNG signature is copied as is; anything else is treated as a
    // bitmap.
    images.push_back(image.compare(0, 4, "\x89PNG") == 0 ? image : bitmap_to_png(image));
  }

  std::string out;
  put_le(out, 0, 2);
  put_le(out, 1, 2);
  put_le(out, count, 2);
  // Image data follows the header and all entries, and each offset is the running sum. Two images
  // of 1000 and 2000 bytes get offsets 38 and 1038.
  std::uint32_t offset = 6 + 16u * count;
  for (std::uint16_t i = 0; i < count; ++i) {
    std::size_t entry = 6 + std::size_t{i} * 16;
    // Width, height, colour count and reserved are copied from the input entry. Planes and bit
    // count are rewritten as 1 and 32.
    out += ico.substr(entry, 4);  // width, height, colour count, reserved
    put_le(out, 1, 2);            // planes
    put_le(out, 32, 2);           // bits per pixel
    put_le(out, static_cast<std::uint32_t>(images[i].size()), 4);
    put_le(out, offset, 4);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  // Images are appended in directory order, matching the offsets written above.
  for (const auto& image : images) out += image;
  std::ofstream(argv[2], std::ios::binary) << out;
  return 0;
}
