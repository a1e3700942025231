#include "webview/commands/image.hpp"
#include "webview/commands/image_samples.hpp"

#include <gtest/gtest.h>

namespace velloscape::webview::commands {
namespace {

using fixtures::sample_rgba;

TEST(Image, RawPixelsMustMatchTheirSize) {
  EXPECT_TRUE(image_from_rgba(sample_rgba(), 3, 2));
  EXPECT_EQ(image_from_rgba(sample_rgba(), 2, 2).error(),
            "an RGBA image of 2x2 pixels takes 16 bytes, not 24");
  EXPECT_EQ(image_from_rgba({}, 0, 5).error(), "an image of 0x5 pixels is empty");
  EXPECT_EQ(image_from_rgba({}, 8001, 8000).error(),
            "an image of 8001x8000 pixels is larger than the 64000000 pixels allowed");
  EXPECT_FALSE(image_from_rgba({}, 0xFFFFFFFF, 0xFFFFFFFF));  // no overflow in the product
  EXPECT_TRUE(check_image_size(8000, 8000));
}

// The pixels of live images have a budget: each image holds its room until it goes.
TEST(Image, LiveImagesStayWithinTheirBudget) {
  ImageBudget budget(100);
  auto first = image_from_rgba(sample_rgba(), 3, 2, *budget.reserve(24));
  ImageBudget shared = budget;  // copies count together
  auto second = *shared.reserve(70);
  EXPECT_EQ(budget.used(), 94u);
  EXPECT_EQ(budget.reserve(7).error(),
            "an image of 7 bytes does not fit: the live images take 94 of the 100 bytes images "
            "may take; close images no longer needed first");
  EXPECT_TRUE(budget.reserve(6));  // given back at once: the room was not kept
  first = std::unexpected(std::string("closed"));
  EXPECT_EQ(budget.used(), 70u);
  ImageMemory moved = std::move(second);
  EXPECT_EQ(budget.used(), 70u);
  moved = ImageMemory();
  EXPECT_EQ(budget.used(), 0u);
  EXPECT_FALSE(ImageBudget(10).reserve(11));
}

}  // namespace
}  // namespace velloscape::webview::commands
