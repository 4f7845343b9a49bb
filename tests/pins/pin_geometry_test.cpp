#include "pins/pin_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pins/pin_labels.h"

namespace tovenix::pins {
namespace {

TEST(PinGeometry, WindowIsTheContentWithABandAndTurnsWithTheRotation) {
  EXPECT_EQ(window_size(300, 200, 1, 0), (LogicalSize{324, 224}));
  EXPECT_EQ(window_size(300, 200, 1, 90), (LogicalSize{224, 324}));
  EXPECT_EQ(window_size(300, 200, 1, 180), (LogicalSize{324, 224}));
  EXPECT_EQ(window_size(300, 200, 2, 270), (LogicalSize{424, 624}));
  // Zoom 0.05 of a 10-pixel picture still shows one pixel.
  EXPECT_EQ(window_size(10, 10, 0.05, 0), (LogicalSize{25, 25}));
}

TEST(PinGeometry, LogicalBecomesPhysicalByTheScaleWithinWhatX11Accepts) {
  struct Case {
    LogicalPoint point;
    LogicalSize size;
    double scale;
    DesktopPoint want_point;
    PhysicalSize want_size;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {{88, 88}, {324, 224}, 1.0, {88, 88}, {324, 224}},
      {{88, 88}, {324, 224}, 1.25, {110, 110}, {405, 280}},
      {{88, 88}, {324, 224}, 1.5, {132, 132}, {486, 336}},
      // Halves round away from zero, also below zero.
      {{-0.5, 0.5}, {0.5, 1.5}, 1.0, {-1, 1}, {1, 2}},
      // A scale that is no scale counts as 1; not-a-number positions become 0.
      {{nan, 10}, {30, 40}, 0, {0, 10}, {30, 40}},
      {{10, 10}, {30, 40}, -2, {10, 10}, {30, 40}},
      // Beyond 16 bits the window system would refuse the window.
      {{1e9, -1e9}, {1e9, 0}, 1.0, {32767, -32768}, {32767, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_physical(c.point, c.scale), c.want_point) << c.point.x << " at " << c.scale;
    EXPECT_EQ(to_physical(c.size, c.scale), c.want_size) << c.size.width << " at " << c.scale;
  }
}

TEST(PinGeometry, PlacesABoxBesideThePointerInsideTheWorkArea) {
  struct Case {
    double cursor_x, cursor_y, width, height;
    LogicalPoint want;
  };
  const Case cases[] = {
      {100, 100, 300, 200, {112, 112}},
      // Near the right edge: left of the pointer; near the bottom: above it.
      {1800, 100, 300, 200, {1488, 112}},
      {100, 1000, 300, 200, {112, 788}},
      // Wider than the work area: at its left edge.
      {500, 100, 3000, 200, {0, 112}},
      // Taller than the work area: its top at the work area's top, wherever the pointer is.
      {100, 900, 300, 1500, {112, 0}},
      {100, 40, 300, 2160, {112, 0}},
  };
  for (const Case& c : cases) {
    const PinPlacement placement{c.cursor_x, c.cursor_y, 1, 0, 0, 1920, 1040};
    EXPECT_EQ(place_near_cursor(placement, c.width, c.height), c.want) << c.cursor_x << "," << c.cursor_y;
  }
}

TEST(PinGeometry, CompanionGoesBelowElseAboveElseInsideWithRightEdgesLinedUp) {
  const LogicalRect work{0, 0, 1920, 1040};
  EXPECT_EQ(place_companion({500, 100, 300, 200}, 268, 152, work), (LogicalPoint{532, 308}));
  EXPECT_EQ(place_companion({500, 800, 300, 200}, 268, 152, work), (LogicalPoint{532, 640}));
  EXPECT_EQ(place_companion({500, 50, 300, 950}, 268, 152, work), (LogicalPoint{532, 840}));
  // The work area's edge wins over lined-up right edges.
  EXPECT_EQ(place_companion({0, 100, 100, 100}, 268, 152, work), (LogicalPoint{0, 208}));
}

TEST(PinGeometry, EdgeTabGoesToTheNearerSideLevelWithThePin) {
  const LogicalRect work{0, 0, 1920, 1040};
  TabPlace left = edge_tab_place({100, 400, 324, 224}, work);
  EXPECT_EQ(left.side, ScreenSide::Left);
  EXPECT_EQ(left.x, 0);
  EXPECT_EQ(left.y, 468);
  EXPECT_EQ(tab_window_origin(left), (LogicalPoint{0, 460}));
  // Exactly in the middle goes right; near the bottom the tab stays inside.
  TabPlace right = edge_tab_place({798, 1000, 324, 224}, work);
  EXPECT_EQ(right.side, ScreenSide::Right);
  EXPECT_EQ(right.x, 1868);
  EXPECT_EQ(right.y, 952);
  EXPECT_EQ(tab_window_origin(right), (LogicalPoint{1860, 944}));
  EXPECT_EQ(to_physical(LogicalSize{kTabWindowWidth, kTabWindowHeight}, 1.5), (PhysicalSize{90, 156}));
}

TEST(PinGeometry, ZoomAndFadeSteps) {
  struct Case {
    double from, delta, zoom, fade;
  };
  const Case cases[] = {
      {1.0, 1, 1.25, 1.0},      {1.0, -1, 0.9, 0.95},   {1.0, 7, 2.0, 1.0},    {1.0, 2.5, 1.625, 1.0},
      {1.0, 0.3, 1.25, 1.0},    {1.0, 0, 1.0, 1.0},     {10.0, 1, 10.0, 1.0},  {0.05, -1, 0.05, 0.1},
      {0.5, -4, 0.1, 0.3},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(zoom_by(c.from, c.delta), c.zoom, 1e-9) << c.from << " by " << c.delta;
    EXPECT_NEAR(fade_by(std::min(c.from, 1.0), c.delta), c.fade, 1e-9) << c.from << " by " << c.delta;
  }
  double scale = 1.0;
  for (int i = 0; i < 10; ++i) scale = zoom_by(scale, -1);
  EXPECT_NEAR(scale, 0.05, 1e-12);
}

TEST(PinGeometry, FitSizesAreKeptToWhatACardAndAWindowCanBe) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(fit_content_size(0, 30), (LogicalSize{320, 64}));
  EXPECT_EQ(fit_content_size(-5, 1000), (LogicalSize{320, 600}));
  EXPECT_EQ(fit_content_size(nan, nan), (LogicalSize{320, 64}));
  EXPECT_EQ(fit_content_size(250, 120), (LogicalSize{250, 120}));
  EXPECT_EQ(fit_content_size(1e9, 120), (LogicalSize{kMaxContentExtent, 120}));
}

TEST(PinGeometry, RestoredPinIsClampedIntoItsWorkAreaAndTuckedAgain) {
  ClosedPin closed;
  closed.width = 3000;
  closed.height = 100;
  closed.frame = {500, 200, 3024, 124};
  RestorePlace place = restore_place(closed, LogicalRect{0, 0, 1920, 1040});
  EXPECT_EQ(place.content, (LogicalPoint{0, 212}));
  EXPECT_FALSE(place.tab);

  closed = ClosedPin{};
  closed.width = 300;
  closed.height = 200;
  closed.rotate = 90;
  closed.tuck_edge = ScreenSide::Left;
  closed.frame = {88, 388, 224, 324};
  place = restore_place(closed, LogicalRect{0, 0, 1920, 1040});
  EXPECT_EQ(place.size, (LogicalSize{200, 300}));
  ASSERT_TRUE(place.tab);
  EXPECT_EQ(place.tab->side, ScreenSide::Left);
  EXPECT_EQ(place.tab->y, 400 + (300 - 88) / 2.0);
  // Without any work area the pin comes back where it was, untucked.
  EXPECT_FALSE(restore_place(closed, std::nullopt).tab);

  // The centre picks the monitor; none holding it falls to the primary one.
  const std::vector<LogicalRect> areas = {{0, 0, 1920, 1040}, {1920, 0, 1280, 1000}};
  EXPECT_EQ(work_area_holding(areas, {1920, 10}, std::nullopt), areas[1]);
  EXPECT_EQ(work_area_holding(areas, {5000, 10}, areas[0]), areas[0]);
}

TEST(PinLabels, OnlyWellFormedLabelsOfTheirKindHaveANumber) {
  EXPECT_EQ(label_number("pin-1", PinWindowKind::Pin), 1u);
  EXPECT_EQ(label_number("pin-42", PinWindowKind::Pin), 42u);
  EXPECT_EQ(label_number("edge-7", PinWindowKind::Edge), 7u);
  for (const char* bad : {"capture", "pin-", "pin-0", "pin-01", "pin-1x", "PIN-1", " pin-1", "edge-3",
                          "pin-99999999999999999999", "pin--1"}) {
    EXPECT_FALSE(label_number(bad, PinWindowKind::Pin)) << bad;
  }
  EXPECT_EQ(relabel("handle-3", PinWindowKind::Handle, PinWindowKind::Pin), "pin-3");
  EXPECT_FALSE(relabel("pin-3", PinWindowKind::Edge, PinWindowKind::Pin));
}

}  // namespace
}  // namespace tovenix::pins
