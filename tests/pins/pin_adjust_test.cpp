// Zoom, fade, turns, drag, click-through, companions and tucking of pins on the in-memory desktop.

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "core/shortcuts.h"
#include "pins/click_through.h"
#include "pins/edge_watcher.h"
#include "pins/pin_lifecycle.h"
#include "platform/key_combination.h"
#include "pins_fixture.h"

namespace tovenix::pins {
namespace {

using PinAdjust = PinsFixture;
using std::chrono::milliseconds;

TEST_F(PinAdjust, WheelZoomsAndResizesTheWindowButFadesWhileControlIsDown) {
  clipboard_picture_pin(300, 200, {100, 100});
  ASSERT_EQ(window("pin-1").width, 324);
  // The argument says Control; the key itself is up: zoom.
  auto zoomed = call_json("pin_wheel", R"({"label":"pin-1","delta":1,"control":true})");
  EXPECT_EQ(zoomed["scale"], 1.25);
  EXPECT_EQ(window("pin-1").width, 399);  // 300 x 1.25 + 24
  EXPECT_EQ(window("pin-1").height, 274);
  EXPECT_EQ(window("pin-1").x, 100) << "the top-left corner stays";
  desktop_.input->set_modifiers(platform::ModifierState{false, true, false});
  auto faded = call_json("pin_wheel", R"({"label":"pin-1","delta":-1,"control":false})");
  EXPECT_EQ(faded["opacity"], 0.95);
  EXPECT_EQ(faded["scale"], 1.25);
  EXPECT_EQ(window("pin-1").width, 399);
  EXPECT_EQ(call_json("reset_pin_scale", R"({"label":"pin-1"})")["scale"], 1.0);
  EXPECT_EQ(window("pin-1").width, 324);
  // A bigger pin near the screen's edge is pulled back inside its work area.
  clipboard_picture_pin(300, 200, {1500, 100});
  call_json("zoom_pin", R"({"label":"pin-2","delta":4})", "pin-2");
  const platform::WindowState w = window("pin-2");
  EXPECT_EQ(w.width, 624);
  EXPECT_LE(w.x + w.width, 1920);
}

TEST_F(PinAdjust, ZoomingInStopsAtTwiceTheDesktopsArea) {
  clipboard_picture_pin(800, 500, {100, 100});
  nlohmann::json last;
  for (int notch = 0; notch < 40; ++notch) last = call_json("pin_wheel", R"({"label":"pin-1","delta":1,"control":false})");
  // 800 x 500 x s^2 <= 2 x 1920 x 1080
  const double ceiling = std::sqrt(2.0 * 1920 * 1080 / (800.0 * 500));
  EXPECT_NEAR(last["scale"].get<double>(), ceiling, 1e-9);
  const platform::WindowState w = window("pin-1");
  EXPECT_LE(double(w.width - 24) * (w.height - 24), 2.0 * 1920 * 1080 + 2 * (w.width + w.height));
  // Zooming out is never bounded, and a picture larger than the bound keeps its size when zoomed in.
  EXPECT_LT(call_json("pin_wheel", R"({"label":"pin-1","delta":-1,"control":false})")["scale"].get<double>(), ceiling);
  clipboard_picture_pin(3840, 2160, {100, 100});
  EXPECT_EQ(call_json("zoom_pin", R"({"label":"pin-2","delta":1})", "pin-2")["scale"], 1.0);
}

TEST_F(PinAdjust, TurnsSwapTheWindowAndReportTheUnturnedSize) {
  clipboard_picture_pin(300, 200, {100, 100});
  auto turned = call_json("rotate_pin", R"({"label":"pin-1","clockwise":false})");
  EXPECT_EQ(turned["rotate"], 270);
  EXPECT_EQ(turned["width"], 300);
  EXPECT_EQ(window("pin-1").width, 224);
  EXPECT_EQ(window("pin-1").height, 324);
  EXPECT_EQ(call_json("flip_pin", R"({"label":"pin-1","horizontal":true})")["flipX"], true);
  auto straight = call_json("straighten_pin", R"({"label":"pin-1"})");
  EXPECT_EQ(straight["rotate"], 0);
  EXPECT_EQ(straight["flipX"], false);
  EXPECT_EQ(window("pin-1").width, 324);
  EXPECT_EQ(call("rotate_pin", R"({"label":"pin-9","clockwise":true})").body, std::string(kPinClosedText));
}

TEST_F(PinAdjust, DragMovesTheWindowWithThePointerUntilTheButtonIsUp) {
  clipboard_picture_pin(300, 200, {100, 100});
  desktop_.input->set_left_button(true);
  desktop_.display->set_pointer(platform::ScreenPoint{150, 150});
  ASSERT_EQ(call("pin_drag_begin", R"({"label":"pin-1"})").body, "null");
  desktop_.display->set_pointer(platform::ScreenPoint{250, 190});
  desktop_.main_loop->advance(milliseconds(8));
  EXPECT_EQ(window("pin-1").x, 200);
  EXPECT_EQ(window("pin-1").y, 140);
  EXPECT_TRUE(ctx_.runtime.companion.lock()->at("pin-1").held);
  desktop_.input->set_left_button(false);
  desktop_.main_loop->advance(milliseconds(8));
  desktop_.display->set_pointer(platform::ScreenPoint{600, 600});
  desktop_.main_loop->advance(milliseconds(40));
  EXPECT_EQ(window("pin-1").x, 200) << "the release ended the drag";
  EXPECT_FALSE(ctx_.runtime.companion.lock()->at("pin-1").held);
  EXPECT_EQ(record("pin-1")->frame->x, 200) << "the move is tracked as the pin's frame";
}

// The page asks for the drag only once the pointer has gone a few pixels from the press, and its
// request comes later still: the pin follows the pointer from the press, the first step included.
TEST_F(PinAdjust, DragStartsFromWhereTheButtonWentDownOnThePin) {
  clipboard_picture_pin(300, 200, {100, 100});
  desktop_.input->set_left_button(true);
  desktop_.shell->set_pointer_held("pin-1", true, platform::PressPoint{150, 150});
  desktop_.display->set_pointer(platform::ScreenPoint{160, 154});  // where the pointer is when the page asks
  ASSERT_EQ(call("pin_drag_begin", R"({"label":"pin-1"})").body, "null");
  desktop_.display->set_pointer(platform::ScreenPoint{350, 230});
  desktop_.main_loop->advance(milliseconds(8));
  EXPECT_EQ(window("pin-1").x, 100 + 200) << "the pointer went 200 right of the press";
  EXPECT_EQ(window("pin-1").y, 100 + 80);
  desktop_.input->set_left_button(false);
  desktop_.shell->set_pointer_held("pin-1", false);
}

TEST_F(PinAdjust, DragMovesOnlyPinWindows) {
  platform::WindowOptions settings;
  settings.label = "settings";
  settings.x = 300;
  settings.y = 300;
  ASSERT_TRUE(desktop_.shell->create_window(settings));
  desktop_.input->set_left_button(true);
  for (const char* label : {"settings", "capture", "close-all", "tips-1"}) {
    const nlohmann::json args{{"label", label}};
    EXPECT_EQ(call("pin_drag_begin", args.dump(), "pin-1").body, std::string(kPinClosedText)) << label;
  }
  desktop_.display->set_pointer(platform::ScreenPoint{600, 600});
  desktop_.main_loop->advance(milliseconds(40));
  EXPECT_EQ(window("settings").x, 300) << "the settings window stays where it is";
  EXPECT_FALSE(ctx_.runtime.drag.lock()->has_value());
  EXPECT_TRUE(ctx_.runtime.companion.lock()->empty()) << "no companion entry for a window that is no pin";
}

TEST_F(PinAdjust, ClickThroughLetsThePointerPassAndRemembersTheOpacity) {
  clipboard_picture_pin(300, 200, {100, 100});
  call_json("fade_pin", R"({"label":"pin-1","delta":-4})");  // 0.8
  auto on = call_json("toggle_click_through", R"({"label":"pin-1"})");
  EXPECT_EQ(on["clickThrough"], true);
  EXPECT_EQ(on["opacity"], 0.5);
  EXPECT_TRUE(window("pin-1").ignores_cursor);
  EXPECT_FALSE(window("pin-1").focusable);
  EXPECT_TRUE(desktop_.hotkeys->is_registered(*platform::parse_key_combination(core::kClickThroughKey)));
  // Fading from the handle while click-through is what the pin keeps afterwards.
  auto faded = call_json("fade_click_through", R"({"handle":"handle-1","delta":4})", "handle-1");
  EXPECT_NEAR(faded["opacity"].get<double>(), 0.7, 1e-9);
  EXPECT_EQ(call("leave_click_through", R"({"handle":"capture"})", "handle-1").body, std::string(kPinClosedText));
  auto off = call_json("leave_click_through", R"({"handle":"handle-1"})", "handle-1");
  EXPECT_EQ(off["clickThrough"], false);
  EXPECT_NEAR(off["opacity"].get<double>(), 0.7, 1e-9);
  EXPECT_FALSE(window("pin-1").ignores_cursor);
  EXPECT_FALSE(desktop_.hotkeys->is_registered(*platform::parse_key_combination(core::kClickThroughKey)));
}

TEST_F(PinAdjust, ExitKeyActsOnTheNewestPinUnderThePointer) {
  clipboard_picture_pin(300, 200, {100, 100});
  clipboard_picture_pin(300, 200, {150, 150});
  call_json("toggle_click_through", R"({"label":"pin-1"})");
  desktop_.display->set_pointer(platform::ScreenPoint{200, 200});
  handle_click_through_shortcut(ctx_, true);
  EXPECT_TRUE(record("pin-1")->clickThrough) << "the newer pin under the pointer is not click-through";
  desktop_.display->set_pointer(platform::ScreenPoint{110, 110});
  handle_click_through_shortcut(ctx_, false);
  EXPECT_TRUE(record("pin-1")->clickThrough) << "a release does nothing";
  handle_click_through_shortcut(ctx_, true);
  EXPECT_FALSE(record("pin-1")->clickThrough);
}

TEST_F(PinAdjust, TipCardShowsOverASettledPinAndTheHandleOverAClickThroughOne) {
  clipboard_picture_pin(300, 200, {100, 100});  // window 100,100 324x224
  desktop_.display->set_pointer(platform::ScreenPoint{105, 105});
  edge_tick(ctx_, LogicalPoint{105, 105});
  ASSERT_TRUE(desktop_.shell->has_window("tips-1"));
  // The card: 268x152 below the content, right edges lined up, its window 6 larger on each side.
  const platform::WindowState tips = window("tips-1");
  EXPECT_EQ(tips.x, 112 + 300 - 268 - 6);
  EXPECT_EQ(tips.y, 112 + 200 + 8 - 6);
  EXPECT_EQ(tips.width, 280);
  EXPECT_TRUE(tips.ignores_cursor) << "a tip card never takes the pointer";
  EXPECT_FALSE(tips.focusable);
  EXPECT_EQ(events("tips-1", "companion-state").back(), R"({"label":"tips-1","visible":true,"conflict":false})");

  // Moving the pin hides the card until 0.4 s have passed without a change.
  ASSERT_TRUE(desktop_.shell->place("pin-1", 101, 100));
  edge_tick(ctx_, LogicalPoint{105, 105});
  EXPECT_EQ(call_json("companion_state", R"({"window":"tips-1"})", "tips-1")["visible"], false);
  desktop_.main_loop->advance(milliseconds(400));
  edge_tick(ctx_, LogicalPoint{105, 105});
  EXPECT_EQ(call_json("companion_state", R"({"window":"tips-1"})", "tips-1")["visible"], true);

  call_json("toggle_click_through", R"({"label":"pin-1"})");
  edge_tick(ctx_, LogicalPoint{105, 105});
  EXPECT_FALSE(desktop_.shell->has_window("tips-1"));
  ASSERT_TRUE(desktop_.shell->has_window("handle-1"));
  EXPECT_EQ(window("handle-1").width, 312);
  EXPECT_FALSE(window("handle-1").ignores_cursor) << "a shown handle takes the pointer";
  edge_tick(ctx_, std::nullopt);
  EXPECT_TRUE(window("handle-1").ignores_cursor) << "a hidden one lets it through";
}

// The tick runs twenty times a second for every pin: it reads no window's state (each read is a
// round of X requests), only the records and the display service's copy of the monitors.
TEST_F(PinAdjust, TheEdgeTickReadsNoWindowState) {
  clipboard_picture_pin(300, 200, {100, 100});
  clipboard_picture_pin(300, 200, {700, 100});
  call_json("toggle_click_through", R"({"label":"pin-2"})");
  const auto reads_over_ticks = [&](LogicalPoint pointer) {
    const int before = desktop_.shell->state_reads();
    for (int i = 0; i < 5; ++i) edge_tick(ctx_, pointer);
    return desktop_.shell->state_reads() - before;
  };
  EXPECT_EQ(reads_over_ticks({105, 105}), 0) << "over a pin, its tip card showing";
  EXPECT_TRUE(desktop_.shell->has_window("tips-1"));
  EXPECT_EQ(reads_over_ticks({710, 105}), 0) << "over a click-through pin, its handle showing";
  EXPECT_TRUE(desktop_.shell->has_window("handle-2"));
  EXPECT_EQ(reads_over_ticks({1500, 900}), 0) << "off every pin";
}

TEST_F(PinAdjust, EdgeWatcherRunsWhilePinsExistAndEndsAfterTheLast) {
  clipboard_picture_pin(300, 200, {100, 100});
  EXPECT_TRUE(ctx_.runtime.edge_watcher_running.load());
  desktop_.display->set_pointer(platform::ScreenPoint{150, 150});
  desktop_.main_loop->advance(milliseconds(50));
  EXPECT_TRUE(desktop_.shell->has_window("tips-1"));
  call("close_pin", R"({"label":"pin-1"})");
  EXPECT_FALSE(desktop_.shell->has_window("tips-1"));
  desktop_.main_loop->advance(milliseconds(50));
  EXPECT_FALSE(ctx_.runtime.edge_watcher_running.load());
  clipboard_picture_pin(300, 200, {100, 100});
  EXPECT_TRUE(ctx_.runtime.edge_watcher_running.load());
}

// Idle pins cost nothing: with no companion showing or waiting and the pointer away from every pin,
// nothing is left on the main loop; the pointer coming over a pin, or a flag the companions show
// changing, brings the tick back.
TEST_F(PinAdjust, AnIdleWatcherLeavesTheMainLoopAloneUntilThePointerOrThePinsChange) {
  clipboard_picture_pin(300, 200, {100, 100});  // window 100,100 324x224
  desktop_.display->set_pointer(platform::ScreenPoint{150, 150});
  desktop_.main_loop->advance(milliseconds(50));
  ASSERT_TRUE(desktop_.shell->has_window("tips-1"));
  desktop_.display->set_pointer(platform::ScreenPoint{1500, 900});
  desktop_.main_loop->advance(milliseconds(300));  // the card fades out, then its window goes invisible
  EXPECT_EQ(call_json("companion_state", R"({"window":"tips-1"})", "tips-1")["visible"], false);
  EXPECT_EQ(desktop_.main_loop->pending(), 0u) << "the watcher rests";
  EXPECT_TRUE(ctx_.runtime.edge_watcher_running.load());

  desktop_.display->set_pointer(platform::ScreenPoint{420, 320});  // the pin window's bottom-right band
  ASSERT_TRUE(pump_until([&] { return call_json("companion_state", R"({"window":"tips-1"})", "tips-1")["visible"] == true; }));
  desktop_.display->set_pointer(platform::ScreenPoint{1500, 900});
  desktop_.main_loop->advance(milliseconds(300));
  ASSERT_EQ(desktop_.main_loop->pending(), 0u);

  // A flag no pin operation told of is seen with the pointer's next movement, wherever it goes.
  app_.data.core.through_key_held.store(true);
  desktop_.display->set_pointer(platform::ScreenPoint{1400, 800});
  ASSERT_TRUE(pump_until([&] { return !events("tips-1", "companion-state").empty() &&
                                      events("tips-1", "companion-state").back() ==
                                          R"({"label":"tips-1","visible":false,"conflict":true})"; }));
  app_.data.core.through_key_held.store(false);

  // A click-through pin wakes the watcher anywhere its handle could stand.
  call_json("toggle_click_through", R"({"label":"pin-1"})");
  desktop_.main_loop->advance(milliseconds(50));
  ASSERT_EQ(desktop_.main_loop->pending(), 0u);
  desktop_.display->set_pointer(platform::ScreenPoint{160, 325});  // below the pin, where its handle shows
  ASSERT_TRUE(pump_until([&] { return desktop_.shell->has_window("handle-1"); }));
  desktop_.display->set_pointer(platform::ScreenPoint{1500, 900});
  desktop_.main_loop->advance(milliseconds(300));
  ASSERT_EQ(desktop_.main_loop->pending(), 0u);
  // Closing the last pin while the watcher rests ends it.
  call("close_pin", R"({"label":"pin-1"})");
  EXPECT_TRUE(pump_until([&] { return !ctx_.runtime.edge_watcher_running.load(); }));
}

// However long the pointer stays away, a resting watcher asks nothing of it: it hears the pointer's
// movements, and the first one into a pin's reach brings the tick back at once.
TEST_F(PinAdjust, ARestingWatcherAsksNothingOfThePointerAndWakesOnAMovementIntoAReach) {
  clipboard_picture_pin(300, 200, {100, 100});  // window 100,100 324x224
  desktop_.display->set_pointer(platform::ScreenPoint{1500, 900});
  desktop_.main_loop->advance(milliseconds(50));
  ASSERT_EQ(desktop_.main_loop->pending(), 0u) << "the watcher rests";
  const std::size_t reads = desktop_.display->pointer_reads();
  std::this_thread::sleep_for(milliseconds(300));
  desktop_.main_loop->advance(milliseconds(1000));
  EXPECT_EQ(desktop_.display->pointer_reads(), reads) << "the pointer was asked where it is";

  desktop_.display->set_pointer(platform::ScreenPoint{1400, 800});
  EXPECT_EQ(desktop_.main_loop->pending(), 0u) << "a movement away from every pin wakes nothing";
  desktop_.display->set_pointer(platform::ScreenPoint{420, 320});  // the pin window's bottom-right band
  EXPECT_EQ(desktop_.main_loop->pending(), 1u) << "a movement into the pin's reach wakes the watcher at once";
  desktop_.main_loop->pump();
  EXPECT_EQ(call_json("companion_state", R"({"window":"tips-1"})", "tips-1")["visible"], true);
  EXPECT_EQ(desktop_.main_loop->pending(), 0u) << "with the card shown the watcher rests again";
  EXPECT_EQ(desktop_.pointer_motion->watching(), 1u) << "one watch of the movements";
}

// Pins shown again under a pointer that does not move get their card: the pin operations wake a
// resting watcher, as no movement will.
TEST_F(PinAdjust, PinsShownAgainUnderAStillPointerWakeARestingWatcher) {
  clipboard_picture_pin(300, 200, {100, 100});
  desktop_.display->set_pointer(platform::ScreenPoint{1500, 900});
  desktop_.main_loop->advance(milliseconds(50));
  ASSERT_TRUE(app_.pins->set_pins_visible(true).has_value());
  ASSERT_TRUE(pump_until([&] { return desktop_.main_loop->pending() == 0; }));
  desktop_.display->set_pointer(platform::ScreenPoint{150, 150});  // over the hidden pin: nothing to show
  desktop_.main_loop->advance(milliseconds(200));
  ASSERT_EQ(desktop_.main_loop->pending(), 0u) << "hidden pins leave the watcher resting";
  ASSERT_TRUE(app_.pins->set_pins_visible(false).has_value());
  EXPECT_TRUE(pump_until([&] { return call_json("companion_state", R"({"window":"tips-1"})", "tips-1")["visible"] == true; }));
}

// Where the system cannot tell the pointer's movements, the watcher does not rest: it goes on ticking,
// and the card still follows the pointer.
TEST_F(PinAdjust, WithoutThePointersMovementsTheWatcherKeepsTicking) {
  desktop_.pointer_motion->fail_watches("no raw motion here");
  clipboard_picture_pin(300, 200, {100, 100});
  desktop_.display->set_pointer(platform::ScreenPoint{1500, 900});
  desktop_.main_loop->advance(milliseconds(50));
  EXPECT_EQ(desktop_.main_loop->pending(), 1u) << "the next tick";
  desktop_.display->set_pointer(platform::ScreenPoint{150, 150});
  desktop_.main_loop->advance(milliseconds(50));
  EXPECT_EQ(call_json("companion_state", R"({"window":"tips-1"})", "tips-1")["visible"], true);
}

TEST_F(PinsAtOneAndAHalf, TuckingHidesThePinBehindAnEdgeTabAndUntuckingBringsItBack) {
  clipboard_picture_pin(300, 200, {1500, 300});  // logical (1000, 200): the right half
  call_json("toggle_click_through", R"({"label":"pin-1"})");
  ASSERT_EQ(call("tuck_pin", R"({"label":"pin-1"})").body, "null");
  const auto pin = record("pin-1");
  EXPECT_EQ(pin->tuck_edge, ScreenSide::Right);
  EXPECT_FALSE(pin->clickThrough) << "tucking ends click-through";
  EXPECT_EQ(pin->opacity, 1.0);
  EXPECT_FALSE(window("pin-1").visible);
  const platform::WindowState tab = window("edge-1");
  EXPECT_TRUE(tab.visible);
  EXPECT_EQ(tab.width, 90);
  EXPECT_EQ(tab.height, 156);
  EXPECT_EQ(tab.x, (1280 - 60) * 3 / 2);
  EXPECT_EQ(call("edge_side", R"({"edge":"edge-1"})", "edge-1").body, "false");
  // Another window's label names no pin, and nothing is shown or closed for it.
  EXPECT_EQ(call("untuck_pin", R"({"edge":"pin-1"})", "edge-1").body, std::string(kPinClosedText));
  EXPECT_TRUE(desktop_.shell->has_window("pin-1"));
  ASSERT_EQ(call("untuck_pin", R"({"edge":"edge-1"})", "edge-1").body, "null");
  EXPECT_TRUE(window("pin-1").visible);
  EXPECT_FALSE(desktop_.shell->has_window("edge-1"));
  EXPECT_EQ(call("edge_side", R"({"edge":"edge-1"})", "edge-1").body, "That pin is not tucked.");
}

TEST_F(PinAdjust, ClosedTuckedPinComesBackTucked) {
  clipboard_picture_pin(300, 200, {100, 300});
  ASSERT_EQ(call("tuck_pin", R"({"label":"pin-1"})").body, "null");
  call("close_pin", R"({"label":"pin-1"})");
  EXPECT_FALSE(desktop_.shell->has_window("edge-1"));
  restore_last_pin(ctx_);
  EXPECT_FALSE(window("pin-2").visible);
  EXPECT_TRUE(window("edge-2").visible);
  EXPECT_EQ(window("edge-2").x, 0);
  EXPECT_EQ(call("edge_side", R"({"edge":"edge-2"})", "edge-2").body, "true");
}

// Pins come and go in numbers, and a web process keeps what a closed page used: pin windows and their
// companions get a process of their own, which ends with the last of them. The close-all window, made
// with the first pin and closed with the last, lives there too.
TEST_F(PinAdjust, PinsTheirCompanionsAndTheCloseAllWindowShareAWebProcess) {
  clipboard_picture_pin(300, 200, {100, 100});
  desktop_.display->set_pointer(platform::ScreenPoint{105, 105});
  edge_tick(ctx_, LogicalPoint{105, 105});
  clipboard_picture_pin(300, 200, {1500, 300});
  ASSERT_EQ(call("tuck_pin", R"({"label":"pin-2"})", "pin-2").body, "null");
  close_all_pins_on_main(ctx_, 2);
  std::vector<std::pair<std::string, std::string>> seen;
  for (const char* label : {"pin-1", "tips-1", "pin-2", "edge-2", "close-all"}) {
    seen.emplace_back(label, desktop_.shell->web_process(label).value_or("(no window)"));
  }
  call_json("toggle_click_through", R"({"label":"pin-1"})");
  edge_tick(ctx_, LogicalPoint{105, 105});
  seen.emplace_back("handle-1", desktop_.shell->web_process("handle-1").value_or("(no window)"));
  const std::vector<std::pair<std::string, std::string>> want{
      {"pin-1", "pins"}, {"tips-1", "pins"}, {"pin-2", "pins"}, {"edge-2", "pins"}, {"close-all", "pins"},
      {"handle-1", "pins"}};
  EXPECT_EQ(seen, want);
}

}  // namespace
}  // namespace tovenix::pins
