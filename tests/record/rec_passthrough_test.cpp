#include "record/rec_passthrough.h"

#include <gtest/gtest.h>

#include "record_fixture.h"

namespace tovenix::record {
namespace {

TEST(RecPassDecision, ChromeKeepsClicksSixPixelsAroundItAndDrawingKeepsTheHole) {
  RecPassState on;
  on.chrome = std::vector<StageRect>{{100, 10, 50, 20}};
  on.hole = {0, 100, 200, 100};
  RecPassState drawing = on;
  drawing.drawing = true;
  RecPassState dragging = on;
  dragging.dragging = true;
  struct Case {
    const RecPassState* state;
    std::optional<PassPoint> cursor;
    bool pass;
  };
  const Case cases[] = {
      {&on, PassPoint{94, 15}, false},    // x - 6: still the toolbar's
      {&on, PassPoint{93.9, 15}, true},
      {&on, PassPoint{156, 15}, true},    // x + width + 6 passes
      {&on, PassPoint{155.9, 15}, false},
      {&on, PassPoint{50, 150}, true},    // inside the hole, not drawing
      {&drawing, PassPoint{50, 150}, false},
      {&drawing, PassPoint{50, 250}, true},
      {&dragging, PassPoint{500, 500}, false},
      {&on, std::nullopt, false},         // no pointer sample
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decide_rec_pass(*c.state, c.cursor), c.pass) << c.cursor->x << "," << c.cursor->y;
  }
  // What the window keeps while clicks pass: exactly where the decision keeps them.
  EXPECT_EQ(rec_pass_kept(on), (std::vector<StageRect>{{94, 4, 62, 32}}));
  EXPECT_EQ(rec_pass_kept(drawing), (std::vector<StageRect>{{94, 4, 62, 32}, {0, 100, 200, 100}}));
}

class RecPassTest : public RecordFixture {
 protected:
  bool ignores_clicks() { return desktop_.shell->window_state("capture").value().ignores_cursor; }
  // A 600 x 450 overlay whose page pixels are one and a half of its physical ones.
  bool open_overlay_at_page_scale_one_and_a_half() {
    platform::WindowOptions options;
    options.label = "capture";
    options.width = 600;
    options.height = 450;
    options.page_scale = 1.5;
    return desktop_.shell->create_window(options).has_value();
  }
};

TEST_F(RecPassTest, OnStartsOneThreadAppliesOnlyChangesAndOffCatchesClicksAgain) {
  platform::WindowOptions options;
  options.label = "capture";
  ASSERT_TRUE(desktop_.shell->create_window(options));
  app_.data.capture.overlay_target.set(capture::OverlayTarget{});  // where a capture put the overlay
  desktop_.display->set_pointer(platform::ScreenPoint{300, 250});
  const std::string on = R"({"on":true,"hole":[0,0,200,100],"chrome":[[0,0,50,20]]})";
  ASSERT_EQ(call("set_rec_passthrough", on).body, "null");
  ASSERT_EQ(call("set_rec_passthrough", on).body, "null");
  ASSERT_TRUE(pump_until([&] { return ignores_clicks(); }));
  EXPECT_TRUE(app_.data.record.rec_pass_running.load());
  // The poll keeps sampling; with nothing changed it writes no further decision, and leaves the window
  // alone: on a desktop each look at it is a round trip to the X server, sixty times a second.
  const int reads = desktop_.shell->state_reads();
  pump_until([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(ops_.lines_with("\"record-pass\"").size(), 2u);  // one per "on" (each resets to unknown)
  EXPECT_EQ(desktop_.shell->state_reads(), reads);

  desktop_.display->set_pointer(platform::ScreenPoint{10, 10});  // onto the chrome
  ASSERT_TRUE(pump_until([&] { return !ignores_clicks(); }));

  desktop_.display->set_pointer(platform::ScreenPoint{300, 250});
  ASSERT_TRUE(pump_until([&] { return ignores_clicks(); }));
  // Letting clicks through, the window keeps them over the toolbar, and over the area once the user
  // draws, before any sample finds the pointer there.
  ASSERT_EQ(call("set_rec_passthrough", R"({"on":true,"hole":[0,30,200,100],"chrome":[[0,0,50,20]],"drawing":true})").body,
            "null");
  const std::vector<WindowRect> kept = {{-6, -6, 62, 32}, {0, 30, 200, 100}};
  ASSERT_TRUE(pump_until([&] { return desktop_.shell->window_state("capture")->input_kept == kept; }));
  EXPECT_TRUE(ignores_clicks());
  // On without a hole is off.
  ASSERT_EQ(call("set_rec_passthrough", R"({"on":true})").body, "null");
  ASSERT_TRUE(pump_until([&] { return !ignores_clicks() && !app_.data.record.rec_pass_running.load(); }));
  EXPECT_FALSE(app_.data.record.rec_pass.lock()->chrome);
}

// Without a compositing manager the recorded area would show black through the overlay's transparent
// page: the window is cut round it instead (page pixels at the page's scale of 1.5), keeping what the
// page shows over it (the clock), except while the user draws there, and whole again when the
// recording's pass-through ends or a compositor comes.
TEST_F(RecPassTest, WithoutACompositorTheOverlayIsCutRoundTheRecordedArea) {
  ASSERT_TRUE(open_overlay_at_page_scale_one_and_a_half());
  desktop_.shell->set_compositing(false);
  const auto shape = [&] { return desktop_.shell->window_state("capture").value().shape; };
  std::optional<std::vector<WindowRect>> cut = platform::shape_around(600, 450, {30, 15, 300, 150});
  cut->push_back({45, 120, 90, 30});  // the clock

  ASSERT_EQ(call("set_rec_passthrough", R"({"on":true,"hole":[20,10,200,100],"chrome":[],"shown":[[30,80,60,20]]})").body,
            "null");
  ASSERT_TRUE(pump_until([&] { return shape() == cut; }));
  ASSERT_EQ(call("set_rec_passthrough", R"({"on":true,"hole":[20,10,200,100],"chrome":[],"drawing":true})").body, "null");
  ASSERT_TRUE(pump_until([&] { return shape() == std::nullopt; })) << "the pen needs the window over the area";
  ASSERT_EQ(call("set_rec_passthrough", R"({"on":true,"hole":[20,10,200,100],"chrome":[],"shown":[[30,80,60,20]]})").body,
            "null");
  ASSERT_TRUE(pump_until([&] { return shape() == cut; }));
  desktop_.shell->set_compositing(true);
  ASSERT_TRUE(pump_until([&] { return shape() == std::nullopt; })) << "a compositor shows the area by itself";
  desktop_.shell->set_compositing(false);
  ASSERT_TRUE(pump_until([&] { return shape() == cut; }));
  // A toolbar docked over a region that fills the window stays too.
  ASSERT_EQ(call("set_rec_passthrough", R"({"on":true,"hole":[0,0,400,300],"chrome":[[100,250,200,30]]})").body, "null");
  ASSERT_TRUE(pump_until([&] { return shape() == std::vector<WindowRect>{{150, 375, 300, 45}}; }));

  ASSERT_EQ(call("set_rec_passthrough", R"({"on":false})").body, "null");
  ASSERT_TRUE(pump_until([&] { return shape() == std::nullopt; }));
}

// Where a compositor runs, the window shades round the recorded area beneath its page (page pixels at
// the page's scale of 1.5), while the user draws there too, and in the finished recording's views,
// which name the area as they take the clicks back; without a compositor the frozen picture round the
// area comes shaded, and once the recording's views end there is no shade of the window's at all.
TEST_F(RecPassTest, WithACompositorTheWindowShadesRoundTheRecordedArea) {
  ASSERT_TRUE(open_overlay_at_page_scale_one_and_a_half());
  desktop_.shell->set_compositing(true);
  const auto surround = [&] { return desktop_.backdrop->surround("capture"); };
  const std::optional<platform::Surround> shade = platform::Surround{{30, 15, 300, 150}, 0x1c1c1e38};

  ASSERT_EQ(call("set_rec_passthrough", R"({"on":true,"hole":[20,10,200,100],"chrome":[]})").body, "null");
  ASSERT_TRUE(pump_until([&] { return surround() == shade; }));
  ASSERT_EQ(call("set_rec_passthrough", R"({"on":true,"hole":[20,10,200,100],"chrome":[],"drawing":true})").body, "null");
  pump_until([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(surround(), shade) << "drawing keeps the area clear and the rest shaded";
  desktop_.shell->set_compositing(false);
  ASSERT_TRUE(pump_until([&] { return surround() == std::nullopt; })) << "the frozen picture comes shaded";
  desktop_.shell->set_compositing(true);
  ASSERT_TRUE(pump_until([&] { return surround() == shade; }));

  ASSERT_EQ(call("set_rec_passthrough", R"({"on":false,"hole":[20,10,200,100]})").body, "null");
  ASSERT_TRUE(pump_until([&] { return !app_.data.record.rec_pass_running.load(); }));
  pump_until([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(surround(), shade) << "the finished recording keeps the shade";
  EXPECT_FALSE(app_.data.record.rec_pass.lock()->chrome);
  ASSERT_EQ(call("set_rec_passthrough", R"({"on":false})").body, "null");
  ASSERT_TRUE(pump_until([&] { return surround() == std::nullopt; }));
}

}  // namespace
}  // namespace tovenix::record
