/*
 * Checks the arithmetic that carries recording times between tick units such as nanoseconds, video
 * frames and audio samples. A time base is the length of one tick as a fraction of a second, so a
 * rescale works out ticks * from / to. The tests cover rounding to nearest, then the floor and
 * ceiling variants, then inputs whose result has no exact place in 64 bits. They share no state
 * and can run in any order.
 */
#include "record/media_time.h"

#include <gtest/gtest.h>

#include <limits>

namespace tovenix::record {
namespace {

TEST(MediaTime, RescaleRoundsHalfAwayFromZeroInIntegers) {
  struct Case {
    std::int64_t ticks;
    TimeBase from, to;
    std::int64_t want;
  };
  const Case cases[] = {
      {1, {1, 30}, kNanosecondBase, 33'333'333},         // a frame slot at 30 fps
      {2, {1, 30}, kNanosecondBase, 66'666'667},         // .67 rounds up
      {1, {1, 48'000}, kNanosecondBase, 20'833},          // a sample
      {3, {1, 2}, {1, 1}, 2},                              // 1.5 -> 2
      {-3, {1, 2}, {1, 1}, -2},                            // -1.5 -> -2, not -1
      {5, {1, 10}, {1, 4}, 2},                             // 2.0 exactly
      {33'333'333, kNanosecondBase, {1, 30}, 1},
      {16'666'667, kNanosecondBase, {1, 30}, 1},           // just past half a slot
      {16'666'666, kNanosecondBase, {1, 30}, 0},
      {123, {1, 10'000'000}, kNanosecondBase, 12'300},     // the decoder's ticks are exact
      // An hour of nanoseconds at 48 kHz needs more than 64 bits in the product.
      {3'600'000'000'000, kNanosecondBase, {1, 48'000}, 172'800'000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rescale(c.ticks, c.from, c.to), c.want)
        << c.ticks << " in " << c.from.num << "/" << c.from.den << " -> " << c.to.num << "/" << c.to.den;
  }
}

TEST(MediaTime, FloorAndCeilingPickTheSlotOnEitherSide) {
  const TimeBase frames = frame_base(30);
  // Slot 2 begins at 66,666,666.67 ns, so this time is still just inside slot 1.
  EXPECT_EQ(to_ticks_floor(MediaTime::from_ns(66'666'666), frames), 1);
  EXPECT_EQ(to_ticks_ceil(MediaTime::from_ns(66'666'666), frames), 2);
  EXPECT_EQ(to_ticks_floor(MediaTime::from_ms(100), frames), 3);  // exactly on a slot
  EXPECT_EQ(to_ticks_ceil(MediaTime::from_ms(100), frames), 3);
  // Floor must go down to -1 here; plain integer division would truncate toward zero and give 0
  // for both.
  EXPECT_EQ(to_ticks_floor(MediaTime::from_ns(-1), frames), -1);
  EXPECT_EQ(to_ticks_ceil(MediaTime::from_ns(-1), frames), 0);
}

TEST(MediaTime, OutsideFiguresSaturateInsteadOfOverflowing) {
  EXPECT_EQ(MediaTime::from_ms_double(1.5).ns(), 1'500'000);
  // This is -0.5 ns, and the half goes away from zero.
  EXPECT_EQ(MediaTime::from_ms_double(-0.0000005).ns(), -1);
  EXPECT_EQ(MediaTime::from_ms_double(std::numeric_limits<double>::quiet_NaN()).ns(), 0);
  EXPECT_EQ(MediaTime::from_ms_double(1e300), MediaTime::max());
  EXPECT_EQ(MediaTime::from_seconds_double(2.25).ns(), 2'250'000'000);
  // The product with 10^9 cannot fit, so the result stays at the limit of the same sign instead of
  // wrapping round.
  EXPECT_EQ(rescale(std::numeric_limits<std::int64_t>::max(), {1, 1}, kNanosecondBase),
            std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(from_ticks(std::numeric_limits<std::int64_t>::min(), {1, 1}).ns(),
            std::numeric_limits<std::int64_t>::min());
}

}  // namespace
}  // namespace tovenix::record
