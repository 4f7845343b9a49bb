// The companions of pins on the in-memory desktop: what a companion that is not shown leaves on the
// screen, where the handle stands once its page has sized its window, which pin's card shows over
// overlapping pins, the one card handed on from pin to pin, and a watcher that rests while the pointer
// rests on a pin.

#include <gtest/gtest.h>

#include "pins/edge_watcher.h"
#include "pins_fixture.h"

namespace tovenix::pins {
namespace {

using std::chrono::milliseconds;

class PinCompanion : public PinsFixture {
 protected:
  bool card_shown(const std::string& tips) {
    return call_json("companion_state", R"({"window":")" + tips + "\"}", tips)["visible"] == true;
  }
  // The tip card windows there are, shown or not: the pins hand one card on among them.
  std::vector<std::string> cards() {
    std::vector<std::string> found;
    for (int n = 1; n <= 9; ++n) {
      if (desktop_.shell->has_window("tips-" + std::to_string(n))) found.push_back("tips-" + std::to_string(n));
    }
    return found;
  }
  // Whether a card shows beside the pin whose window (for a 300x200 picture) stands at (x, y): right
  // edge on its content's right edge, 8 pixels below it, its window 6 pixels larger on each side.
  bool card_shows_by(double x, double y) {
    for (const std::string& card : cards()) {
      const auto& w = window(card);
      if (card_shown(card) && w.x + w.width == x + 12 + 300 + 6 && w.y == y + 12 + 200 + 8 - 6) return true;
    }
    return false;
  }
};

// Without a compositor the companion's page is painted opaque, faded out or not: a card or handle
// that is not shown goes invisible at once. With one, it is unmapped once its page has faded it out, so
// that a compositor that stops later finds nothing to paint. Shown again, it comes back.
TEST_F(PinCompanion, ACompanionNotShownLeavesNoPixel) {
  struct Case {
    bool compositing;
    bool click_through;
    const char* companion;
  };
  for (const Case& c : {Case{false, false, "tips-1"}, Case{true, false, "tips-1"}, Case{false, true, "handle-1"},
                        Case{true, true, "handle-1"}}) {
    SCOPED_TRACE(std::string(c.companion) + (c.compositing ? " with a compositor" : " without a compositor"));
    desktop_.shell->set_compositing(c.compositing);
    clipboard_picture_pin(300, 200, {100, 100});  // window 100,100 324x224
    if (c.click_through) call_json("toggle_click_through", R"({"label":"pin-1"})");
    edge_tick(ctx_, LogicalPoint{150, 150});
    ASSERT_TRUE(desktop_.shell->has_window(c.companion));
    EXPECT_FALSE(window(c.companion).invisible);

    desktop_.display->set_pointer(platform::ScreenPoint{1500, 900});  // where the watcher finds it too
    edge_tick(ctx_, LogicalPoint{1500, 900});
    EXPECT_EQ(window(c.companion).invisible, !c.compositing) << "right after it was told to hide";
    desktop_.main_loop->advance(milliseconds(200));
    edge_tick(ctx_, LogicalPoint{1500, 900});
    if (c.compositing) {
      EXPECT_FALSE(window(c.companion).visible) << "unmapped once faded out";
    } else {
      EXPECT_TRUE(window(c.companion).invisible);
      EXPECT_TRUE(window(c.companion).visible) << "it stays mapped: showing it again costs nothing";
    }

    edge_tick(ctx_, LogicalPoint{150, 150});
    EXPECT_FALSE(window(c.companion).invisible) << "shown again";
    EXPECT_TRUE(window(c.companion).visible) << "shown again";
    call("close_pin", R"({"label":"pin-1"})");
    app_.data.pins.next_pin_id.store(1);
  }
}

// The handle's page sizes its window to its button: the handle is placed by that size, its right edge
// on the content's right edge (its window 6 logical pixels wider on each side), as soon as the window
// is resized, while the pointer rests and the watcher with it.
TEST_F(PinCompanion, TheHandleStandsByTheSizeItsPageGaveItsWindow) {
  clipboard_picture_pin(300, 200, {100, 100});  // content 112,112 300x200
  call_json("toggle_click_through", R"({"label":"pin-1"})");
  desktop_.display->set_pointer(platform::ScreenPoint{150, 150});
  desktop_.main_loop->advance(milliseconds(100));
  ASSERT_TRUE(desktop_.shell->has_window("handle-1"));
  EXPECT_EQ(window("handle-1").x + window("handle-1").width, 112 + 300 + 6) << "the first size";
  ASSERT_EQ(desktop_.main_loop->pending(), 0u) << "the watcher rests with the pointer on the pin";

  ASSERT_TRUE(desktop_.shell->resize("handle-1", 272, 44));  // as the page's set_size does
  ASSERT_TRUE(pump_until([&] { return window("handle-1").x + window("handle-1").width == 112 + 300 + 6; }))
      << "handle at " << window("handle-1").x << " " << window("handle-1").width;
  EXPECT_EQ(window("handle-1").x, 112 + 300 + 6 - 272);
  EXPECT_EQ(window("handle-1").y, 112 + 200 + 8 - 6) << "below the content";
}

TEST_F(PinsAtOneAndAHalf, TheHandleStandsByItsPagesSizeAtOneAndAHalf) {
  clipboard_picture_pin(450, 300, {150, 150});  // logical content 112,112 300x200: physical 168,168 450x300
  call_json("toggle_click_through", R"({"label":"pin-1"})");
  edge_tick(ctx_, LogicalPoint{150, 150});
  ASSERT_TRUE(desktop_.shell->has_window("handle-1"));
  ASSERT_TRUE(desktop_.shell->resize("handle-1", 408, 66));
  edge_tick(ctx_, LogicalPoint{150, 150});
  EXPECT_EQ(window("handle-1").x + 408, 168 + 450 + 9);
}

// Over overlapping pins only the card of the pin on top (the newest) shows; the pointer crossing to
// the other brings the card to it.
TEST_F(PinCompanion, OverlappingPinsShowOnlyTheTopmostPinsCard) {
  clipboard_picture_pin(300, 200, {100, 100});  // window 100,100 324x224
  clipboard_picture_pin(300, 200, {200, 150});  // window 200,150 324x224
  edge_tick(ctx_, LogicalPoint{250, 200});
  EXPECT_TRUE(card_shows_by(200, 150));
  EXPECT_EQ(cards().size(), 1u) << "a card for the pin beneath";
  edge_tick(ctx_, LogicalPoint{120, 120});
  EXPECT_TRUE(card_shows_by(100, 100));
  EXPECT_EQ(cards().size(), 1u);
}

// A click on the older pin raises it, and the wheel then zooms that one: over both, its card shows, as
// the window manager stacks them. The card, handed on from the newer pin, comes to the top with it,
// where the newer pin would cut it.
TEST_F(PinCompanion, OverlappingPinsShowTheCardOfTheOneOnTopOnceTheOlderIsRaised) {
  clipboard_picture_pin(300, 200, {100, 100});  // window 100,100 324x224
  clipboard_picture_pin(300, 200, {200, 150});  // window 200,150 324x224
  const auto handle = [&](const char* label) { return desktop_.shell->native_handle(label).value_or(0); };
  desktop_.windows->set_stacking({handle("pin-2"), handle("pin-1")});
  edge_tick(ctx_, LogicalPoint{250, 200});
  EXPECT_TRUE(card_shows_by(200, 150));
  ASSERT_EQ(cards(), std::vector<std::string>{"tips-2"});
  const int raised = desktop_.shell->raises("tips-2");

  desktop_.windows->set_stacking({handle("pin-1"), handle("pin-2")});  // the user clicked pin 1
  edge_tick(ctx_, LogicalPoint{250, 200});
  EXPECT_TRUE(card_shows_by(100, 100)) << "by the pin on top";
  EXPECT_FALSE(card_shows_by(200, 150));
  EXPECT_GT(desktop_.shell->raises("tips-2"), raised) << "the card handed on comes over the newer pin";
}

// Each card is a page of its own in the pins' web process, which leaves some of its memory behind when
// it closes: one card serves every pin, handed on to the pin the pointer comes to, and put away (not
// closed) when the pointer leaves them all. Closing the pin whose label the card carries leaves it with
// the pin that holds it; closing that pin closes it.
TEST_F(PinCompanion, OneCardIsHandedOnFromPinToPin) {
  for (const bool compositing : {true, false}) {
    SCOPED_TRACE(compositing ? "with a compositor" : "without a compositor");
    desktop_.shell->set_compositing(compositing);
    clipboard_picture_pin(300, 200, {100, 100});  // window 100,100 324x224
    clipboard_picture_pin(300, 200, {700, 100});  // window 700,100 324x224
    clipboard_picture_pin(300, 200, {700, 500});  // window 700,500 324x224
    const auto point = [&](LogicalPoint at) {
      edge_tick(ctx_, at);
      desktop_.main_loop->advance(milliseconds(200));
      edge_tick(ctx_, at);  // a card left behind would have faded out
    };
    point({150, 150});
    ASSERT_EQ(cards(), std::vector<std::string>{"tips-1"});
    point({750, 150});
    EXPECT_TRUE(card_shows_by(700, 100));
    point({1500, 900});
    EXPECT_FALSE(card_shown("tips-1"));
    EXPECT_TRUE(compositing ? !window("tips-1").visible : window("tips-1").invisible) << "put away, no pixel left";
    point({750, 550});
    EXPECT_TRUE(card_shows_by(700, 500)) << "shown again where the pointer came";
    EXPECT_FALSE(window("tips-1").invisible);
    EXPECT_EQ(cards(), std::vector<std::string>{"tips-1"}) << "no card made for pins 2 and 3";

    call("close_pin", R"({"label":"pin-1"})");
    EXPECT_TRUE(desktop_.shell->has_window("tips-1")) << "pin 3's card went with pin 1";
    edge_tick(ctx_, LogicalPoint{750, 550});
    EXPECT_TRUE(card_shows_by(700, 500));
    call("close_pin", R"({"label":"pin-3"})");
    edge_tick(ctx_, LogicalPoint{750, 150});
    EXPECT_FALSE(desktop_.shell->has_window("tips-1")) << "the card outlived the pin that held it";
    EXPECT_TRUE(card_shows_by(700, 100)) << "a card made anew";
    call("close_pin", R"({"label":"pin-2"})");
    EXPECT_TRUE(cards().empty());
    app_.data.pins.next_pin_id.store(1);
  }
}

// Handles are not handed on (each page sizes its window to its button): one put away closes once
// another pin's handle shows, and the last one waits, put away, for the pointer to come back.
TEST_F(PinCompanion, OnlyTheHandleOfThePinLastLeftWaitsPutAway) {
  clipboard_picture_pin(300, 200, {100, 100});  // window 100,100 324x224
  clipboard_picture_pin(300, 200, {700, 100});  // window 700,100 324x224
  call_json("toggle_click_through", R"({"label":"pin-1"})");
  call_json("toggle_click_through", R"({"label":"pin-2"})");
  const auto point = [&](LogicalPoint at) {
    edge_tick(ctx_, at);
    desktop_.main_loop->advance(milliseconds(200));
    edge_tick(ctx_, at);  // the handle left behind has faded out
  };
  point({150, 150});
  ASSERT_TRUE(desktop_.shell->has_window("handle-1"));
  point({750, 150});
  EXPECT_TRUE(desktop_.shell->has_window("handle-2"));
  EXPECT_FALSE(desktop_.shell->has_window("handle-1")) << "put away once the handle of pin 2 showed";
  point({1500, 900});
  EXPECT_TRUE(desktop_.shell->has_window("handle-2")) << "the last handle waits";
  EXPECT_FALSE(window("handle-2").visible);
}

// With the pointer resting on a pin and its card shown, nothing runs: the watcher wakes when the pointer
// leaves the pin or crosses to another, not while it moves over the same one.
TEST_F(PinCompanion, AWatcherRestsWhileThePointerRestsOnAPin) {
  clipboard_picture_pin(300, 200, {100, 100});  // window 100,100 324x224
  clipboard_picture_pin(300, 200, {700, 100});  // window 700,100 324x224
  desktop_.display->set_pointer(platform::ScreenPoint{150, 150});
  desktop_.main_loop->advance(milliseconds(100));
  ASSERT_TRUE(card_shows_by(100, 100));
  ASSERT_EQ(desktop_.main_loop->pending(), 0u) << "the watcher rests, the card showing";
  const std::size_t reads = desktop_.display->pointer_reads();
  desktop_.main_loop->advance(milliseconds(1000));
  EXPECT_EQ(desktop_.display->pointer_reads(), reads) << "the pointer was asked where it is";

  desktop_.display->set_pointer(platform::ScreenPoint{300, 250});
  EXPECT_EQ(desktop_.main_loop->pending(), 0u) << "a movement over the same pin wakes nothing";
  desktop_.display->set_pointer(platform::ScreenPoint{750, 150});
  EXPECT_EQ(desktop_.main_loop->pending(), 1u) << "crossing to another pin wakes the watcher";
  ASSERT_TRUE(pump_until([&] { return card_shows_by(700, 100); }));
  desktop_.main_loop->advance(milliseconds(300));
  ASSERT_EQ(desktop_.main_loop->pending(), 0u) << "resting again, the card moved";
  desktop_.display->set_pointer(platform::ScreenPoint{1500, 900});
  EXPECT_EQ(desktop_.main_loop->pending(), 1u) << "leaving the pin wakes the watcher";
  ASSERT_TRUE(pump_until([&] { return !card_shown("tips-1"); }));
}

}  // namespace
}  // namespace tovenix::pins
