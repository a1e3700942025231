#include "shell/cpu_load.hpp"
#include "shell/host_commands.hpp"
#include "support/nginx_server.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <thread>

namespace velloscape::shell {
namespace {

namespace fs = std::filesystem;

std::string shortest(float value) {
  char text[64];
  auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

TEST(CpuLoad, MeanAndItsAnswer) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float big = std::numeric_limits<float>::max();
  struct Case {
    std::vector<float> usage;
    std::string answer;
  } cases[] = {
      {{0.0f, 0.0f, 0.0f, 0.0f}, "0"},  // negative zero plus zeros ends as positive zero
      {{}, "null"},                     // no processor: -0/0 is NaN
      {{12.5f, nan}, "null"},
      {{big, big}, "null"},             // the float sum overflows to infinity
      {{100.0f, 0.0f}, "50"},
      {{100.0f, 100.0f, 100.0f}, "100"},
      {{12.5f, 37.5f}, "25"},
      {{10.0f, 20.0f, 0.1f}, shortest((10.0f + 20.0f + 0.1f) / 3.0f)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(float_json_number(mean_cpu_load(c.usage)).dump(), c.answer) << ::testing::PrintToString(c.usage);
  }
  // The sum is taken in 32 bits: 16777216 + 1 stays 16777216 as a float.
  EXPECT_EQ(mean_cpu_load(std::vector<float>{16777216.0f, 1.0f}), 8388608.0f);
}

TEST(CpuLoad, WrittenAsTheFloatsShortestDecimal) {
  // Not the double's digits: 33.3f as a double prints 33.29999923706055.
  struct Case {
    float value;
    std::string text;
  } cases[] = {
      {33.3f, "33.3"},
      {0.1f, "0.1"},
      {12.345678f, "12.345678"},
      {std::nextafter(100.0f, 0.0f), "99.99999"},
      {100.0f, "100"},
      {0.0f, "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(float_json_text(c.value), c.text);
    EXPECT_EQ(float_json_number(c.value).dump(), c.text);
  }
  EXPECT_EQ(float_json_text(std::numeric_limits<float>::quiet_NaN()), "null");
  EXPECT_EQ(float_json_text(-std::numeric_limits<float>::infinity()), "null");

  std::mt19937 random(12345);
  std::uniform_real_distribution<float> percent(-5.0f, 105.0f);
  std::uniform_int_distribution<std::uint32_t> bits(0, 0xff7fffff);
  int differing = 0;
  for (int i = 0; i < 300000; ++i) {
    float value = i % 2 ? percent(random) : std::bit_cast<float>(bits(random));
    if (!std::isfinite(value)) continue;
    std::string text = float_json_text(value);
    ASSERT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
    // Through the JSON writer the text may be longer, but it is the same number.
    std::string written = float_json_number(value).dump();
    ASSERT_EQ(std::strtof(written.c_str(), nullptr), value) << written;
    if (std::fabs(value) < 1e6f && written != text) ++differing;
  }
  EXPECT_LT(differing, 1000);
}

TEST(GetSystemStats, AnswersTheMeanOfEveryProcessor) {
  AppState state;
  state.system_info = platform::sysinfo::SystemInfo::full_snapshot();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (int call = 0; call < 2; ++call) {
    auto answer = get_system_stats(state);
    ASSERT_TRUE(answer.has_value());
    // Two calls in quick succession may see no tick on any processor; they
    // then keep the previous figures, which are numbers as well.
    ASSERT_TRUE(answer->is_number()) << answer->dump();
    EXPECT_GE(answer->get<double>(), 0.0);
    EXPECT_LE(answer->get<double>(), 100.0);
  }

  AppState empty;
  auto answer = get_system_stats(empty);
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->is_null());
}

}  // namespace
}  // namespace velloscape::shell
