#include "record/record_area.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovenix::record {
namespace {

platform::MonitorRecord monitor(std::int32_t left, std::int32_t width, std::int32_t height, std::uint32_t dpi) {
  platform::MonitorRecord m;
  m.handle = 1;
  m.left = left;
  m.width = width;
  m.height = height;
  m.dpi = dpi;
  return m;
}

TEST(RecordArea, RefusesHolesInTheOrderTheUserCanFixThem) {
  const std::vector<platform::MonitorRecord> one{monitor(0, 1920, 1080, 96)};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    LogicalRect hole;
    std::vector<platform::MonitorRecord> monitors;
    const char* error;
  };
  const Case cases[] = {
      {{nan, 0, 100, 100}, one, "The selection is outside the screen."},
      {{0, 0, 1.5, 300}, one, "Drag a larger area."},  // below 2 logical pixels
      {{0, 0, 100, 100}, {}, "No display is available."},
      // Wholly right of the only monitor: the nearest monitor is found, the clamped area is empty.
      {{3000, 10, 100, 100}, one, "The selection is outside the screen."},
  };
  for (const Case& c : cases) {
    Status shape = check_hole_shape(c.hole);
    Result<RecordArea> area = shape ? locate_record_area(c.hole, c.monitors) : fail(shape.error());
    ASSERT_FALSE(area) << c.error;
    EXPECT_EQ(area.error(), c.error);
  }
}

TEST(RecordArea, ScalesFloorsAndCeilsEdgesAndClampsToTheMonitor) {
  struct Case {
    platform::MonitorRecord monitor;
    LogicalRect hole;
    std::uint32_t x, y, width, height;
  };
  const Case cases[] = {
      {monitor(0, 1920, 1080, 96), {10, 20, 300, 200}, 10, 20, 300, 200},
      // 125 %: 10.2 * 1.25 = 12.75 → 12 (floor); (10.2 + 100.1) * 1.25 = 137.875 → 138 (ceil).
      {monitor(0, 2400, 1350, 120), {10.2, 0, 100.1, 80}, 12, 0, 126, 100},
      // Noise below 1/1024 of a pixel does not add a column: 0.1 * 3 is 0.30000000000000004.
      {monitor(0, 300, 300, 288), {0.1, 0, 10 - 0.1 + 1e-12, 10}, 0, 0, 30, 30},
      // A DPI below 97 counts as 96; a second monitor left of the first has a negative corner.
      {monitor(-1000, 1000, 800, 90), {-900, 100, 50, 50}, 100, 100, 50, 50},
      // Running over the monitor's edge is cut there.
      {monitor(0, 400, 300, 96), {350, 250, 100, 100}, 350, 250, 50, 50},
  };
  for (const Case& c : cases) {
    Result<RecordArea> area = locate_record_area(c.hole, {c.monitor});
    ASSERT_TRUE(area) << area.error();
    EXPECT_EQ(area->x, c.x);
    EXPECT_EQ(area->y, c.y);
    EXPECT_EQ(area->width, c.width) << c.hole.x;
    EXPECT_EQ(area->height, c.height);
  }
}

std::string describe(const StageLayout& s) {
  return std::to_string(s.stage_width) + "x" + std::to_string(s.stage_height) + " " + std::to_string(s.image_width) +
         "x" + std::to_string(s.image_height) + " @" + std::to_string(s.sel_x) + "," + std::to_string(s.sel_y) + " " +
         std::to_string(s.sel_width) + "x" + std::to_string(s.sel_height);
}

TEST(RecordArea, StageHoldsTheAreaOrFallsBackToTheAreaAlone) {
  RecordArea area;
  area.scale = 2;
  area.width = 200;
  area.height = 100;
  const LogicalRect hole{50, 25, 100, 50};
  const StageLayout fitted = make_stage_layout(area, hole, 400, 300);
  EXPECT_EQ(describe(fitted), describe(StageLayout{400, 300, 800, 600, 100, 50, 200, 100}));
  // A stage too small to hold the area at its offset, or none at all: the area alone.
  const StageLayout alone{100, 50, 200, 100, 0, 0, 200, 100};
  EXPECT_EQ(describe(make_stage_layout(area, hole, 120, 60)), describe(alone));
  EXPECT_EQ(describe(make_stage_layout(area, hole, 0, 300)), describe(alone));
}

TEST(RecordArea, FrameRateIsClampedAndTheGrabIntervalNeverBelowFourMs) {
  const std::pair<std::uint32_t, std::uint32_t> rates[] = {{0, 1}, {1, 1}, {30, 30}, {240, 240}, {1000, 240}};
  for (auto [given, clamped] : rates) EXPECT_EQ(clamp_record_fps(given), clamped) << given;
  const std::pair<std::uint32_t, std::uint32_t> intervals[] = {{0, 1000}, {30, 33}, {60, 17}, {240, 4}, {1000, 4}};
  for (auto [fps, ms] : intervals) EXPECT_EQ(grab_interval_ms(fps), ms) << fps;
}

}  // namespace
}  // namespace tovenix::record
