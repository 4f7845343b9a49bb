// Dark pages turned light before the engine reads them; light pages left alone.

#include "platform/linux/dark_page.h"

#include <gtest/gtest.h>

#include <vector>

namespace tovenix::platform::linux {
namespace {

TEST(DarkPage, InvertsOnlyPicturesMostlyDark) {
  struct Case {
    const char* name;
    int dark_pixels;  // of 10, value 30; the others are 230
    bool inverted;
  };
  const Case cases[] = {{"dark theme", 7, true}, {"half and half", 5, false}, {"light page", 2, false},
                        {"all dark", 10, true}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> grey(10, 230);
    for (int i = 0; i < c.dark_pixels; ++i) grey[i] = 30;
    const std::vector<std::uint8_t> before = grey;
    EXPECT_EQ(invert_dark_page(grey), c.inverted) << c.name;
    for (std::size_t i = 0; i < grey.size(); ++i) {
      EXPECT_EQ(grey[i], c.inverted ? 255 - before[i] : before[i]) << c.name << " pixel " << i;
    }
  }
  std::vector<std::uint8_t> empty;
  EXPECT_FALSE(invert_dark_page(empty));
}

}  // namespace
}  // namespace tovenix::platform::linux
