#include "record/recording_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tovenix::record {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

MediaTime sec(double s) { return MediaTime::from_seconds_double(s); }

TEST(ClockAnchor, BuildsFromTheProbeWithTheShortestRoundTrip) {
  // Round trips 10, 4, 4 (the first of the two shortest wins) and 0 for a reversed probe: the reversed
  // one counts as 0 and wins outright.
  struct Case {
    const char* name;
    std::vector<ProbeInput> probes;
    double native;
    MediaTime recording;
    ClockAnchor expected;
  };
  const Case cases[] = {
      {"first strictly smallest", {{100, 110, 5.0}, {200, 204, 5.1}, {300, 304, 5.2}}, 6.0, {},
       // (6.0 - 5.1 + 0.2 + 0.002) * 1000, half 0.002 s; round trips sorted 4, 4, 10 -> index round(1.9) = 2
       {{}, 1102, 0.002, 10}},
      {"reversed probe has no round trip", {{100, 110, 5.0}, {500, 490, 5.4}}, 5.4, sec(2.5), {sec(2.5), 500, 0, 10}},
      {"single probe", {{1000, 1000, 1.0}}, 1.0, {}, {{}, 1000, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<ClockAnchor> anchors;
    ASSERT_TRUE(add_clock_anchor(anchors, c.probes, c.native, c.recording)) << c.name;
    ASSERT_EQ(anchors.size(), 1u) << c.name;
    EXPECT_EQ(anchors[0].recording, c.expected.recording) << c.name;
    EXPECT_NEAR(anchors[0].page_ms, c.expected.page_ms, 1e-9) << c.name;
    EXPECT_NEAR(anchors[0].half_round_trip_sec, c.expected.half_round_trip_sec, 1e-12) << c.name;
    EXPECT_EQ(anchors[0].round_trip_p95_ms, c.expected.round_trip_p95_ms) << c.name;
  }
}

TEST(ClockAnchor, RefusesInTheOrderTheChecksRunAndAppendsNothing) {
  struct Case {
    const char* name;
    std::vector<ProbeInput> probes;
    double native;
    ClockError expected;
  };
  const Case cases[] = {
      {"no probe", {}, 1.0, ClockError::NoProbe},
      // A non-finite time is reported before the missing probes.
      {"native NaN before no probe", {}, kNan, ClockError::NotFinite},
      {"native infinite", {{0, 1, 0}}, kInf, ClockError::NotFinite},
      {"probe value NaN", {{0, 1, 0}, {0, kNan, 0}}, 1.0, ClockError::NotFinite},
      {"page time overflows", {{1e308, 1e308, -1e308}}, 1e308, ClockError::NotFinite},
  };
  for (const Case& c : cases) {
    std::vector<ClockAnchor> anchors;
    auto result = add_clock_anchor(anchors, c.probes, c.native, MediaTime{});
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.expected) << c.name;
    EXPECT_TRUE(anchors.empty()) << c.name;
  }
}

TEST(ClockAnchor, RefusesAnAnchorThatGoesBackwards) {
  std::vector<ClockAnchor> anchors;
  const std::vector<ProbeInput> probes{{1000, 1000, 10.0}};
  ASSERT_TRUE(add_clock_anchor(anchors, probes, 10.0, sec(5)));  // page 1000 = recording 5
  // Recording time back by a nanosecond, and page time back by more than 1e-6 ms.
  auto earlier_recording = add_clock_anchor(anchors, probes, 11.0, sec(5) - MediaTime::from_ns(1));
  ASSERT_FALSE(earlier_recording);
  EXPECT_EQ(earlier_recording.error(), ClockError::Backwards);
  auto earlier_page = add_clock_anchor(anchors, probes, 9.0, sec(6));
  ASSERT_FALSE(earlier_page);
  EXPECT_EQ(earlier_page.error(), ClockError::Backwards);
  EXPECT_EQ(anchors.size(), 1u);
  // The same moment again is not going back.
  EXPECT_TRUE(add_clock_anchor(anchors, probes, 10.0, sec(5)));
  EXPECT_EQ(format_clock_error(ClockError::Backwards), "Backwards");
  EXPECT_EQ(format_clock_error(ClockError::NoProbe), "NoProbe");
}

TEST(ClockMapping, MapsPageTimeThroughTheAnchors) {
  // A pause lies between the two anchors: page 1000 ms is 10 s, page 5000 ms is 11 s.
  const std::vector<ClockAnchor> anchors{{sec(10), 1000, 0, 0}, {sec(11), 5000, 0, 0}};
  struct Case {
    double page_ms, expected;
  };
  const Case cases[] = {
      {3000, 11},    // 10 + 2, capped at the next anchor: the paused stretch maps to the pause
      {1500, 10.5},  // before the cap
      {6000, 12},
      {5000, 11},
      {500, 0},   // before the first anchor
      {kNan, 0},  // compares with nothing
  };
  for (const Case& c : cases) EXPECT_EQ(recording_time_of_page(anchors, c.page_ms), sec(c.expected)) << c.page_ms;
  EXPECT_EQ(recording_time_of_page({}, 1234), MediaTime{});
  // A page time past any recording saturates instead of overflowing.
  EXPECT_EQ(recording_time_of_page(anchors, kInf), MediaTime::max());
}

TEST(ClockMapping, AmongEqualPageTimesTheLastAnchorCounts) {
  const std::vector<ClockAnchor> anchors{{sec(1), 1000, 0, 0}, {sec(3), 1000, 0, 0}};
  EXPECT_EQ(recording_time_of_page(anchors, 1500), sec(3.5));
}

TEST(ClockMapping, FindsThePageTimeOfARecordingTime) {
  const std::vector<ClockAnchor> anchors{{{}, 1000, 0, 0}, {sec(4), 7000, 0, 0}};
  struct Case {
    double recording, expected_page;
  };
  const Case cases[] = {{3, 4000}, {4, 7000}, {4.5, 7500}, {-1, 1000}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(page_time_of_recording(anchors, sec(c.recording)), c.expected_page) << c.recording;
  EXPECT_EQ(page_time_of_recording({}, sec(3)), 0);
}

}  // namespace
}  // namespace tovenix::record
