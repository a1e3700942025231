// The image codec that decodes in child processes, with the decoder child the
// tests build: pictures come back whole, failures as texts, a hostile picture
// is stopped at the time limit while the main loop runs on, and the live
// images stay within their budget.
#include "support/nginx_server.hpp"
#include "webview/commands/image_samples.hpp"
#include "webview/gtk/image_decoding.hpp"
#include "webview/gtk/image_samples.hpp"
#include "webview/gtk/main_loop.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace velloscape::webview::gtk {
namespace {

using namespace std::chrono_literals;
using namespace commands;  // the image interfaces the codec implements
using commands::fixtures::bytes_of;
using commands::fixtures::sample_rgba;
using fixtures::encode;
using fixtures::loop_until;
using fixtures::test_decoder;
using Decoded = std::expected<std::shared_ptr<Image>, std::string>;

// A picture librsvg takes seconds (tens of them) to draw: blurs of a large
// canvas, one inside the other.
std::vector<std::uint8_t> slow_svg() {
  std::string svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="3000" height="3000">)svg"
                    R"svg(<filter id="f"><feGaussianBlur stdDeviation="900"/></filter>)svg";
  for (int i = 0; i < 6; ++i) svg += R"svg(<g filter="url(#f)">)svg";
  svg += R"svg(<rect width="3000" height="3000" fill="red"/>)svg";
  for (int i = 0; i < 6; ++i) svg += "</g>";
  return bytes_of(svg + "</svg>");
}

// A plain picture of width by height pixels (its pixels are allocated whole).
std::vector<std::uint8_t> plain_svg(int width, int height) {
  return bytes_of(fmt::format(
      R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="{0}" height="{1}"><rect width="{0}" height="{1}" fill="#00ff00"/></svg>)svg",
      width, height));
}

// Decodes and runs the main loop until the answer is there.
Decoded decode(ImageCodec& codec, EncodedImage image, ImageBudget budget = ImageBudget()) {
  std::optional<Decoded> answer;
  codec.decode(std::move(image), budget, [&](Decoded decoded) { answer = std::move(decoded); });
  if (!loop_until([&] { return answer.has_value(); })) return std::unexpected("not answered");
  return std::move(*answer);
}

TEST(ChildProcessCodec, DecodesBytesAndFilesToTheirPixels) {
  auto codec = make_child_process_codec(test_decoder());
  auto original = *image_from_rgba(sample_rgba(), 3, 2);
  auto png = encode(*original, "png");
  auto from_bytes = decode(*codec, png);
  ASSERT_TRUE(from_bytes) << from_bytes.error();
  EXPECT_EQ((*from_bytes)->rgba(), original->rgba());

  test::TempFolder folder;
  auto file = folder.path() / "picture.png";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), png.size());
  auto from_file = decode(*codec, ImageFile{file.string()});
  ASSERT_TRUE(from_file) << from_file.error();
  EXPECT_EQ((*from_file)->width(), 3u);
  EXPECT_EQ((*from_file)->rgba(), original->rgba());

  auto svg = decode(*codec, plain_svg(300, 200));
  ASSERT_TRUE(svg) << svg.error();
  EXPECT_EQ((*svg)->rgba().size(), 300u * 200u * 4u);
  EXPECT_EQ(std::vector<std::uint8_t>((*svg)->rgba().end() - 4, (*svg)->rgba().end()),
            (std::vector<std::uint8_t>{0, 255, 0, 255}));
}

TEST(ChildProcessCodec, WhatCannotBeReadOrDecodedIsAText) {
  auto codec = make_child_process_codec(test_decoder());
  test::TempFolder folder;
  auto fifo = folder.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto large = folder.path() / "large.png";
  std::ofstream(large).close();
  std::filesystem::resize_file(large, max_image_file_bytes + 1);
  struct Case {
    const char* name;
    EncodedImage image;
    std::string error;  // the whole text, or its start when it ends with "…"
  } cases[] = {
      {"garbage", bytes_of("definitely not an image"), "failed to decode image: …"},
      {"empty", std::vector<std::uint8_t>(), "failed to decode image: …"},
      {"huge svg", plain_svg(90000, 90000),
       "an image of 90000x90000 pixels is larger than the 64000000 pixels allowed"},
      {"missing", ImageFile{(folder.path() / "missing.png").string()},
       "failed to read image file " + (folder.path() / "missing.png").string() +
           ": No such file or directory"},
      {"folder", ImageFile{folder.path().string()},
       "failed to read image file " + folder.path().string() + ": not a regular file"},
      {"device", ImageFile{"/dev/zero"}, "failed to read image file /dev/zero: not a regular file"},
      // A pipe nobody writes to is refused at once, never waited on.
      {"pipe", ImageFile{fifo.string()},
       "failed to read image file " + fifo.string() + ": not a regular file"},
      {"too large", ImageFile{large.string()},
       "failed to read image file " + large.string() +
           ": it holds 268435457 bytes, more than the 268435456 allowed"},
  };
  for (auto& c : cases) {
    auto decoded = decode(*codec, std::move(c.image));
    ASSERT_FALSE(decoded) << c.name;
    if (c.error.ends_with("…")) {
      EXPECT_TRUE(decoded.error().starts_with(c.error.substr(0, c.error.size() - 3)))
          << c.name << ": " << decoded.error();
    } else {
      EXPECT_EQ(decoded.error(), c.error) << c.name;
    }
  }
}

// The window must go on: the main loop turns while the decoder works, and a
// picture that takes too long is stopped with a text that says so.
TEST(ChildProcessCodec, AHostilePictureIsStoppedAtTheTimeLimitWhileTheLoopRuns) {
  auto codec = make_child_process_codec(test_decoder({.time = 500ms}));
  int ticks = 0;
  guint ticker = g_timeout_add(
      10,
      +[](gpointer count) -> gboolean {
        ++*static_cast<int*>(count);
        return G_SOURCE_CONTINUE;
      },
      &ticks);
  auto decoded = decode(*codec, slow_svg());
  g_source_remove(ticker);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(),
            "failed to decode image: it took longer than the 500 ms a picture may take, and the "
            "decoder was stopped");
  EXPECT_GE(ticks, 2) << "the main loop stood still while the decoder worked";
  // The next picture decodes as ever.
  EXPECT_TRUE(decode(*codec, plain_svg(2, 2)));
}

// A decoder that needs more memory than it may have ends with a text, and the
// app's own memory never holds the attempt.
TEST(ChildProcessCodec, APictureBeyondTheMemoryLimitIsAText) {
  auto codec = make_child_process_codec(test_decoder({.memory = 256ull * 1024 * 1024}));
  auto decoded = decode(*codec, plain_svg(8000, 8000));  // 256 MB of pixels, twice over
  ASSERT_FALSE(decoded);
  EXPECT_TRUE(decoded.error().starts_with("failed to decode image: ")) << decoded.error();
  EXPECT_TRUE(decode(*codec, plain_svg(2, 2)));
}

TEST(ChildProcessCodec, KeepsPixelsOnlyWithinTheBudget) {
  auto codec = make_child_process_codec(test_decoder());
  ImageBudget budget(100 * 100 * 4 * 2);
  auto first = decode(*codec, plain_svg(100, 100), budget);
  auto second = decode(*codec, plain_svg(100, 100), budget);
  ASSERT_TRUE(first && second);
  auto third = decode(*codec, plain_svg(100, 100), budget);
  ASSERT_FALSE(third);
  EXPECT_EQ(third.error(),
            "an image of 40000 bytes does not fit: the live images take 80000 of the 80000 bytes "
            "images may take; close images no longer needed first");
  first = std::unexpected(std::string("closed"));
  EXPECT_TRUE(decode(*codec, plain_svg(100, 100), budget));
}

// Decoders work a few at a time; the others wait in order, and past the
// waiting room a decode is refused at once.
TEST(ChildProcessCodec, AFewDecodeAtOnceAndAFewWait) {
  auto codec = make_child_process_codec(test_decoder({.time = 1000ms, .running = 1, .waiting = 1}));
  std::vector<std::optional<Decoded>> answers(3);
  codec->decode(slow_svg(), ImageBudget(), [&](Decoded d) { answers[0] = std::move(d); });
  codec->decode(plain_svg(2, 2), ImageBudget(), [&](Decoded d) { answers[1] = std::move(d); });
  codec->decode(plain_svg(2, 2), ImageBudget(), [&](Decoded d) { answers[2] = std::move(d); });
  ASSERT_TRUE(answers[2].has_value());
  EXPECT_EQ(answers[2]->error(),
            "too many images wait to be decoded (1); try again once some have answered");
  ASSERT_TRUE(loop_until([&] { return answers[0] && answers[1]; }));
  EXPECT_FALSE(*answers[0]);
  EXPECT_TRUE(*answers[1]);
}

}  // namespace
}  // namespace velloscape::webview::gtk
