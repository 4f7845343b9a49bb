// The pins' windows at a desktop scale of 1, 1.5 (through the DPI) and 2 (through the toolkit's window
// scale): each window is its logical size times the scale and its page is laid out at that scale, so a
// page at 1.5 is drawn at 1.5 and not at 1.5 twice over.

#include <gtest/gtest.h>

#include "pins/pin_lifecycle.h"
#include "pins_fixture.h"

namespace tovenix::pins {
namespace {

struct DesktopScale {
  std::uint32_t dpi;
  platform::ToolkitScale toolkit;
};

class PinsAtEveryScale : public PinsFixture, public ::testing::WithParamInterface<DesktopScale> {
 protected:
  PinsAtEveryScale() : PinsFixture(GetParam().dpi) { desktop_.shell->set_toolkit_scale(GetParam().toolkit); }
  double scale() const { return GetParam().dpi / 96.0; }
  void expect_window(std::string_view label, double width, double height) {
    const platform::WindowState w = window(std::string(label));
    EXPECT_EQ(w.width, static_cast<int>(width * scale() + 0.5)) << label;
    EXPECT_EQ(w.height, static_cast<int>(height * scale() + 0.5)) << label;
    EXPECT_DOUBLE_EQ(w.page_scale, scale()) << label;
    // The toolkit's two steps already give the page the desktop's scale: a zoom on top would double it.
    EXPECT_DOUBLE_EQ(*desktop_.shell->page_zoom(label), 1.0) << label;
  }
};

TEST_P(PinsAtEveryScale, PinAndCloseAllWindowsAreTheirLogicalSizeAtTheScale) {
  const std::string label = clipboard_picture_pin(static_cast<std::uint32_t>(60 * scale()),
                                                  static_cast<std::uint32_t>(40 * scale()), {300, 150});
  expect_window(label, 60 + 24, 40 + 24);
  close_all_pins_on_main(ctx_, 1);
  expect_window("close-all", 380, 180);
}

INSTANTIATE_TEST_SUITE_P(Scales, PinsAtEveryScale,
                         ::testing::Values(DesktopScale{96, {1, 1.0}}, DesktopScale{144, {1, 1.5}},
                                           DesktopScale{192, {2, 1.0}}));

}  // namespace
}  // namespace tovenix::pins
