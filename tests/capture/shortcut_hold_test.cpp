// The input the capture shortcut holds from its press, on the in-memory desktop: when the capture lets
// it go.

#include <functional>
#include <tuple>

#include "capture_fixture.h"

namespace tovenix::capture {
namespace {

// A loaded machine hands the program the capture shortcut tens or hundreds of milliseconds after the
// key: the shortcut holds the desktop's input from its press (a drag begun at once waits instead of
// going to the window beneath), and the capture lets it go once the overlay is over the monitor and
// holds the input itself, or as soon as no overlay will come.
class ShortcutHoldTest : public CaptureFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desktop_.hotkeys->register_hotkey(
        *platform::parse_key_combination("Alt+1"),
        [this](platform::KeyState state) {
          if (state == platform::KeyState::Pressed) trigger_capture(host_);
        },
        platform::HotkeyInput::HeldUntilReleased));
  }
  void press_shortcut() { ASSERT_TRUE(desktop_.hotkeys->press("Alt+1")); }
  bool input_goes_on() {
    return pump_until([&] { return !desktop_.hotkeys->input_held(); }) && desktop_.hotkeys->input_releases() == 1;
  }
};

TEST_F(ShortcutHoldTest, TheHeldInputGoesOnOnceTheOverlayIsOverTheMonitorHoldingIt) {
  show_capture_window(app_, std::nullopt, OverlayMode::PlaceHidden);  // the overlay made at start
  desktop_.main_loop->advance(std::chrono::seconds(1));
  // The frozen frame is still on its way to the screen, so the page has not heard of the capture yet.
  desktop_.backdrop->hold_screen(true);
  press_shortcut();
  EXPECT_TRUE(desktop_.hotkeys->input_held());
  EXPECT_TRUE(input_goes_on());
  EXPECT_FALSE(app_.data.capture.notice.get()) << "let go only as the capture ended";
  const auto overlay = desktop_.shell->window_state("capture");
  EXPECT_EQ(std::tuple(overlay->x, overlay->y, overlay->width, overlay->height, overlay->invisible,
                       overlay->input_held, overlay->focused),
            std::tuple(0, 0, 200, 100, false, true, true));
  desktop_.backdrop->hold_screen(false);
}

// A capture right after the last one closed finds the overlay made anew, which the window manager may
// not have put on the screen yet: neither its grab nor the window itself can take the input then, which
// would go to the window beneath. The input goes on once the overlay is on the screen.
TEST_F(ShortcutHoldTest, TheHeldInputWaitsForAnOverlayNotOnTheScreenYet) {
  open_capture();
  desktop_.shell->report_maps(true);
  desktop_.shell->hold_maps(true);
  call("cancel_capture", "{}");
  ASSERT_TRUE(pump_until([&] { return !app_.data.capture.capture_open.load() && app_.data.capture.overlay_page.listening; }));
  ASSERT_FALSE(desktop_.shell->window_state("capture")->on_screen) << "the overlay made anew is not mapped yet";

  press_shortcut();
  ASSERT_TRUE(pump_until([&] { return has_session(); }));
  pump_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(desktop_.hotkeys->input_held()) << "let go before the overlay was on the screen";
  desktop_.shell->let_held_maps_go();
  EXPECT_TRUE(pump_until([&] { return !desktop_.hotkeys->input_held(); }));
  EXPECT_TRUE(desktop_.shell->window_state("capture")->focused);
}

TEST_F(ShortcutHoldTest, TheHeldInputGoesOnWhenTheScreenCannotBeRead) {
  desktop_.display->set_secure_desktop(true);
  press_shortcut();
  EXPECT_TRUE(input_goes_on());
  EXPECT_FALSE(has_session());
}

// The grab waits a while for a first frame, then gives up: the input waits no longer than that.
TEST_F(ShortcutHoldTest, TheHeldInputGoesOnWhenNoFrameComes) {
  desktop_.display->withhold_frames(true);
  press_shortcut();
  EXPECT_TRUE(input_goes_on());
  EXPECT_FALSE(has_session());
  desktop_.display->withhold_frames(false);
}

TEST_F(ShortcutHoldTest, TheHeldInputGoesOnWhenTheCaptureCannotStart) {
  host_.start_worker = [](std::function<void()>) -> Status { return fail("Resource temporarily unavailable"); };
  press_shortcut();
  EXPECT_TRUE(input_goes_on());
  host_.start_worker = start_capture_thread;
}

TEST_F(ShortcutHoldTest, TheHeldInputGoesOnWhenTheShortcutEndsACapture) {
  open_capture();
  press_shortcut();
  EXPECT_FALSE(app_.data.capture.capture_open.load());
  EXPECT_TRUE(input_goes_on());
}

}  // namespace
}  // namespace tovenix::capture
