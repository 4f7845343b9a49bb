// Every window label's window at a desktop scale of 1, 1.5 (through the DPI) and 2 (through the
// toolkit's window scale), made from its style on the in-memory shell: its inner size is its logical
// size times the scale (the capture overlay's is the monitor's pixels as given), and its page is laid
// out at that scale with no zoom on top of what the toolkit already gives.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>

#include "frontend/window_labels.h"
#include "platform/fake/fake_webview_shell.h"

namespace tovenix::platform {
namespace {

struct Expected {
  std::string label;
  double width, height;  // logical pixels; physical for the capture overlay
  bool physical = false;
  std::optional<frontend::GivenSize> given{};
  double min_width = 0, min_height = 0;
};

// The windows as the program's owners make them: fixed sizes are the label's own, given ones an
// example of what the owner passes.
const Expected kWindows[] = {
    {"capture", 1920, 1080, true, frontend::GivenSize{1920, 1080}},
    {"close-all", 380, 180},
    {"doc", 720, 520},
    {"edge-1", 28, 96, false, frontend::GivenSize{28, 96}},
    {"handle-1", 312, 44, false, frontend::GivenSize{312, 44}},
    {"hint", 280, 52},
    {"long-edit", 1536, 864, false, frontend::GivenSize{1536, 864}, 480, 360},
    {"notice", 420, 220},
    {"onboarding", 720, 480},
    {"pin-1", 84, 64, false, frontend::GivenSize{84, 64}},
    {"settings", 720, 520},
    {"tips-1", 280, 164, false, frontend::GivenSize{280, 164}},
    {"user-guide", 720, 560},
};

std::int32_t at_scale(double length, double scale) { return static_cast<std::int32_t>(std::lround(length * scale)); }

TEST(WindowStyles, EveryLabelIsItsLogicalSizeAndItsPageAtTheDesktopsScale) {
  for (const ToolkitScale toolkit : {ToolkitScale{1, 1.0}, ToolkitScale{1, 1.5}, ToolkitScale{2, 1.0}}) {
    const double scale = desktop_scale(toolkit);
    SCOPED_TRACE(scale);
    fake::FakeWebviewShell shell;
    shell.set_toolkit_scale(toolkit);
    ASSERT_TRUE(shell.start({}));
    for (const Expected& w : kWindows) {
      SCOPED_TRACE(w.label);
      ASSERT_TRUE(shell.create_window(frontend::window_options(w.label, scale, w.given)));
      const std::optional<WindowState> state = shell.window_state(w.label);
      ASSERT_TRUE(state);
      const double unit = w.physical ? 1.0 : scale;
      EXPECT_EQ(std::pair(state->width, state->height), std::pair(at_scale(w.width, unit), at_scale(w.height, unit)));
      EXPECT_EQ(std::pair(state->min_width, state->min_height),
                std::pair(at_scale(w.min_width, scale), at_scale(w.min_height, scale)));
      EXPECT_DOUBLE_EQ(state->page_scale, scale);
      // The toolkit's two steps already give the page the desktop's scale: a zoom on top would double it.
      EXPECT_DOUBLE_EQ(*shell.page_zoom(w.label), 1.0);
    }
  }
}

TEST(WindowStyles, TheTableHoldsAStyleForEveryLabelAndNoOther) {
  std::set<std::string> covered;
  for (const Expected& w : kWindows) covered.insert(std::string(frontend::label_entry(w.label)->stem));
  for (const frontend::WindowLabel& entry : frontend::window_labels()) {
    EXPECT_TRUE(covered.contains(std::string(entry.stem))) << entry.stem << " has no row above";
  }
  EXPECT_EQ(frontend::label_entry("pin-"), nullptr);
  EXPECT_EQ(frontend::label_entry("pinx-1"), nullptr);
  EXPECT_EQ(frontend::label_entry("nothing"), nullptr);
  EXPECT_EQ(frontend::label_entry("tips-12")->stem, "tips");
}

}  // namespace
}  // namespace tovenix::platform
