#include "marks/line_path.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tovenix::marks {
namespace {

const std::vector<PointF> kStraight = {{0, 0}, {20, 0}};

const HeadPolygon& polygon(const HeadShape& h) { return std::get<HeadPolygon>(h); }

TEST(LinePath, HeadSizeIsBoundedByThePathLength) {
  // 10 * scale + 3 * stroke = 16; half the length with two heads, nine tenths with one.
  auto both = build_line_path(kStraight, LineMode::line, 2, 1, HeadKind::triangle, HeadKind::triangle);
  ASSERT_EQ(both.heads.size(), 2u);
  EXPECT_DOUBLE_EQ(polygon(both.heads[0]).points[1].x, 10);  // tip 20, base at 20 - g
  EXPECT_DOUBLE_EQ(polygon(both.heads[1]).points[1].x, 10);  // the start head, pointing back out

  auto one = build_line_path(kStraight, LineMode::line, 2, 1, HeadKind::none, HeadKind::triangle);
  ASSERT_EQ(one.heads.size(), 1u);
  EXPECT_DOUBLE_EQ(polygon(one.heads[0]).points[1].x, 4);  // g = 16
  EXPECT_DOUBLE_EQ(polygon(one.heads[0]).points[1].y, 0.4 * 16);

  auto tiny = build_line_path({{0, 0}, {0.5, 0}}, LineMode::line, 0, 0, HeadKind::none, HeadKind::triangle);
  EXPECT_DOUBLE_EQ(polygon(tiny.heads[0]).points[1].x, -0.5);  // never below 1
}

TEST(LinePath, TrimsTheBodyUnderEachHead) {
  auto both = build_line_path(kStraight, LineMode::line, 2, 1, HeadKind::dot, HeadKind::triangle);
  // End cut 0.85 * 10, start cut 0.32 * 10.
  ASSERT_EQ(both.points.size(), 2u);
  EXPECT_DOUBLE_EQ(both.points[0].x, 3.2);
  EXPECT_DOUBLE_EQ(both.points[1].x, 11.5);
  const auto& disk = std::get<HeadDisk>(both.heads[1]);
  EXPECT_DOUBLE_EQ(disk.cx, 3.2);
  EXPECT_DOUBLE_EQ(disk.radius, 3.2);

  auto bar = build_line_path(kStraight, LineMode::line, 3, 1, HeadKind::none, HeadKind::bar);
  EXPECT_EQ(bar.points, kStraight);  // a bar cuts nothing
  EXPECT_EQ(std::get<HeadPolyline>(bar.heads[0]).width, 3);
}

// The open, stealth and diamond heads on a line along x: tip T = (100, 0), u = (1, 0), p = (0, 1),
// g = 10 * 1 + 3 * 2 = 16. Expected points and cuts worked out from the head table by hand.
TEST(LinePath, OpenStealthAndDiamondHeadsTakeTheirShapes) {
  const std::vector<PointF> line = {{0, 0}, {100, 0}};
  struct Case {
    HeadKind kind;
    std::vector<PointF> points;
    double body_end;
  };
  const Case cases[] = {
      {HeadKind::open, {{85.6, 7.2}, {100, 0}, {85.6, -7.2}}, 100 - 0.6},
      {HeadKind::stealth, {{100, 0}, {84, 7.2}, {88.8, 0}, {84, -7.2}}, 100 - 9.6},
      {HeadKind::diamond, {{100, 0}, {92, 4.8}, {84, 0}, {92, -4.8}}, 100 - 12.8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    const LinePath path = build_line_path(line, LineMode::line, 2, 1, HeadKind::none, c.kind);
    ASSERT_EQ(path.heads.size(), 1u);
    const std::vector<PointF>* points = nullptr;
    if (c.kind == HeadKind::open) {
      const auto* polyline = std::get_if<HeadPolyline>(&path.heads[0]);
      ASSERT_NE(polyline, nullptr);
      EXPECT_EQ(polyline->width, 2);
      points = &polyline->points;
    } else {
      const auto* shape = std::get_if<HeadPolygon>(&path.heads[0]);
      ASSERT_NE(shape, nullptr);
      points = &shape->points;
    }
    ASSERT_EQ(points->size(), c.points.size());
    for (std::size_t i = 0; i < c.points.size(); ++i) {
      EXPECT_NEAR((*points)[i].x, c.points[i].x, 1e-9) << i;
      EXPECT_NEAR((*points)[i].y, c.points[i].y, 1e-9) << i;
    }
    ASSERT_EQ(path.points.size(), 2u);
    EXPECT_NEAR(path.points[1].x, c.body_end, 1e-9);
  }
}

TEST(LinePath, TrimmingWalksBackOverShortSegments) {
  // g = 10 (scale 1, stroke 0); the triangle's cut of 8.5 removes the short last segment and eats
  // into the first one.
  const std::vector<PointF> bent = {{0, 0}, {10, 0}, {11, 1}};
  auto path = build_line_path(bent, LineMode::poly, 0, 1, HeadKind::none, HeadKind::triangle);
  ASSERT_EQ(path.points.size(), 2u);
  EXPECT_NEAR(path.points[1].x, 10 - (8.5 - std::sqrt(2.0)), 1e-12);
  EXPECT_EQ(path.points[1].y, 0);
  // The direction comes from the first point at least 0.6 g back from the tip, (0, 0), not from
  // the last segment.
  const double d = std::sqrt(122.0);
  const PointF u{11 / d, 1 / d}, p{-u.y, u.x};
  const auto& head = polygon(path.heads[0]);
  EXPECT_NEAR(head.points[1].x, 11 - 10 * u.x + 4 * p.x, 1e-12);
  EXPECT_NEAR(head.points[1].y, 1 - 10 * u.y + 4 * p.y, 1e-12);
}

TEST(LinePath, ACutLongerThanThePathLeavesTheFirstPointTwice) {
  // A path without length: g is raised to 1 and its cut of 0.85 uses up every segment.
  auto path = build_line_path({{5, 5}, {5, 5}}, LineMode::line, 1, 1, HeadKind::none, HeadKind::triangle);
  ASSERT_EQ(path.points.size(), 2u);
  EXPECT_EQ(path.points[0], (PointF{5, 5}));
  EXPECT_EQ(path.points[1], (PointF{5, 5}));
  // u defaults to (1, 0) when the path has no length.
  EXPECT_DOUBLE_EQ(polygon(path.heads[0]).points[1].x, 4);
}

TEST(LinePath, SmoothsCurvesOfMoreThanTwoPoints) {
  const std::vector<PointF> vertices = {{0, 0}, {40, 20}, {80, 0}};
  auto curve = build_line_path(vertices, LineMode::curve, 1, 1, HeadKind::none, HeadKind::none);
  // ceil(44.7 / 4) = 12 steps for each pair, after the first point.
  ASSERT_EQ(curve.points.size(), 1u + 12 + 12);
  EXPECT_EQ(curve.points[12], vertices[1]);  // the spline passes through its vertices
  EXPECT_EQ(curve.points.back(), vertices[2]);
  EXPECT_GT(curve.points[6].y, 10);  // and bulges between them

  auto two = build_line_path({{0, 0}, {40, 20}}, LineMode::curve, 1, 1, HeadKind::none, HeadKind::none);
  EXPECT_EQ(two.points.size(), 2u);
  auto one = build_line_path({{3, 4}}, LineMode::line, 1, 1, HeadKind::triangle, HeadKind::triangle);
  EXPECT_TRUE(one.heads.empty());

  // Short pairs still get 4 steps, long ones at most 80.
  auto tight = build_line_path({{0, 0}, {1, 0}, {1000, 0}}, LineMode::curve, 1, 1, HeadKind::none, HeadKind::none);
  EXPECT_EQ(tight.points.size(), 1u + 4 + 80);
}

}  // namespace
}  // namespace tovenix::marks
