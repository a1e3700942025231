#pragma once
// Decoding encoded images in a child process of the program's own. A decoder
// stuck inside a hostile picture (an SVG that blurs a huge canvas, nests
// references, …) cannot be stopped from another thread, and a thread given up
// on would burn processor and memory until the app ends; a child can be ended
// at its time limit and holds a memory limit of its own, while the window goes
// on answering. The program starts itself with image_decoder_flag first.
//
// The child reads the encoded bytes from its standard input (a file) to the
// end, decodes them and writes its answer to its standard output (a file):
// a 32-bit status, then for 0 the width and height (32 bits each) and the RGBA
// pixels, for 1 the decoder's error text. Numbers in this machine's order.

#include "webview/commands/image.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velloscape::webview::gtk {

// The first argument that makes the program a decoder of one picture; the
// memory limit in bytes and the processor limit in seconds follow it.
inline constexpr std::string_view image_decoder_flag = "--velloscape-decode-image";

struct ImageDecoderLimits {
  // A decode that takes longer is ended; a legible picture of the largest size
  // takes a few seconds on a slow machine.
  std::chrono::milliseconds time{10000};
  // The decoder's data and heap; the largest picture needs some 800 MB (an SVG
  // drawn on a canvas, then copied out as pixels).
  std::uint64_t memory = 1024ull * 1024 * 1024;
  // Decoders at work at once; others wait in order, up to `waiting`.
  std::size_t running = 2;
  std::size_t waiting = 16;
};

// How to start a decoder: the program and its first arguments (the flag among
// them), and the limits that apply.
struct ImageDecoderProcess {
  std::vector<std::string> command;
  ImageDecoderLimits limits;
};

// The codec of the image commands: each picture decoded by a child started
// with `process`.
std::unique_ptr<commands::ImageCodec> make_child_process_codec(ImageDecoderProcess process);

// The child's body: arguments as main receives them (the flag at argv[1]);
// gives the process's exit code.
int run_image_decoder(int argc, char** argv);

// What the platform's decoder makes of encoded bytes, in this process: the
// picture or "failed to decode image: …" (or a size refusal).
struct DecodedPixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};
std::expected<DecodedPixels, std::string> decode_pixels(std::span<const std::uint8_t> bytes);

}  // namespace velloscape::webview::gtk
