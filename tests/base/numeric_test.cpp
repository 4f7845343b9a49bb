/*
 * Pins the edge results of the numeric helpers: conversions and integer arithmetic stop at the
 * target type's limits instead of wrapping, and NaN always gives a defined value.
 */
#include "base/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovenix::num {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Numeric, RoundsHalfAwayFromZeroAndSaturates) {
  // 2147483646.5 lands exactly on INT32_MAX by rounding up, whereas 3e9 gets there by saturating;
  // NaN has no nearest integer and gives 0.
  struct Case {
    double in;
    std::int32_t out;
  } cases[] = {
      {2.5, 3},         {-2.5, -3},        {2.4999, 2},       {-0.5, -1},       {0.0, 0},
      {kNan, 0},        {kInf, INT32_MAX}, {-kInf, INT32_MIN}, {3e9, INT32_MAX}, {-3e9, INT32_MIN},
      {2147483646.5, INT32_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(round_to<std::int32_t>(c.in), c.out) << c.in;
}

TEST(Numeric, SaturatesAtTheEdgesOf64BitTypes) {
  EXPECT_EQ(saturate<std::int64_t>(9.3e18), INT64_MAX);  // above 2^63, not representable
  EXPECT_EQ(saturate<std::uint64_t>(-1.0), 0u);
  EXPECT_EQ(saturate<std::uint64_t>(1.9e19), UINT64_MAX);
  EXPECT_EQ(saturate<std::uint8_t>(255.9), 255);
}

TEST(Numeric, IntegerArithmeticSaturatesInsteadOfWrapping) {
  EXPECT_EQ(saturating_add<std::int32_t>(INT32_MAX, 1), INT32_MAX);
  EXPECT_EQ(saturating_add<std::int32_t>(INT32_MIN, -1), INT32_MIN);
  EXPECT_EQ(saturating_sub<std::int32_t>(INT32_MIN, 1), INT32_MIN);
  // The product is 2^32, whose low 32 bits are all zero, so a wrapping multiply would give 0.
  EXPECT_EQ(saturating_mul<std::int32_t>(65536, 65536), INT32_MAX);
  EXPECT_EQ(saturating_mul<std::int32_t>(-65536, 65536), INT32_MIN);
  // Plain narrowing would keep the low 16 bits and turn -70000 into -4464.
  EXPECT_EQ((saturate_int<std::int16_t>(std::int64_t{-70000})), INT16_MIN);
  EXPECT_EQ((saturate_int<std::uint32_t>(-5)), 0u);
}

TEST(Numeric, ClampAndNanHandling) {
  // NaN compares false with both bounds, so a clamp built on comparisons alone could let it
  // through; the lower bound is expected instead.
  EXPECT_EQ(clamp(kNan, 1, 5), 1);
  EXPECT_EQ(clamp(9, 1, 5), 5);
  // Only NaN becomes zero; infinity passes through unchanged.
  EXPECT_EQ(finite_or_zero(kNan), 0);
  EXPECT_EQ(finite_or_zero(kInf), kInf);
}

}  // namespace
}  // namespace tovenix::num
