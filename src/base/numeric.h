#pragma once
// The one audited set of numeric conversions for values that come from outside (the page, files,
// the system). Every function is total: no input, NaN and infinities included, has undefined behaviour.

#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace tovenix::num {

// NaN becomes 0; everything else is unchanged.
double finite_or_zero(double v);

// Rounds half away from zero (2.5 -> 3, -2.5 -> -3); NaN gives 0.
double round_half_away(double v);

// Converts to an integer type, saturating at its limits; NaN gives 0. Fractions are truncated.
template <class Int>
Int saturate(double v) {
  static_assert(std::is_integral_v<Int>);
  if (v != v) return 0;
  constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
  // max() of a 64-bit type is not exactly representable; compare against 2^bits instead.
  constexpr double hi_exclusive = static_cast<double>(std::numeric_limits<Int>::max()) + 1.0;
  if (v <= lo) return std::numeric_limits<Int>::min();
  if (v >= hi_exclusive) return std::numeric_limits<Int>::max();
  return static_cast<Int>(v);
}

// Rounds half away from zero, then saturates.
template <class Int>
Int round_to(double v) {
  return saturate<Int>(round_half_away(v));
}

// Integer to integer, saturating.
template <class To, class From>
constexpr To saturate_int(From v) {
  static_assert(std::is_integral_v<To> && std::is_integral_v<From>);
  if (std::cmp_less(v, std::numeric_limits<To>::min())) return std::numeric_limits<To>::min();
  if (std::cmp_greater(v, std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
  return static_cast<To>(v);
}

template <class Int>
constexpr Int saturating_add(Int a, Int b) {
  Int out;
  if (!__builtin_add_overflow(a, b, &out)) return out;
  return b > 0 ? std::numeric_limits<Int>::max() : std::numeric_limits<Int>::min();
}

template <class Int>
constexpr Int saturating_sub(Int a, Int b) {
  Int out;
  if (!__builtin_sub_overflow(a, b, &out)) return out;
  return b < 0 ? std::numeric_limits<Int>::max() : std::numeric_limits<Int>::min();
}

template <class Int>
constexpr Int saturating_mul(Int a, Int b) {
  Int out;
  if (!__builtin_mul_overflow(a, b, &out)) return out;
  return ((a < 0) != (b < 0)) ? std::numeric_limits<Int>::min() : std::numeric_limits<Int>::max();
}

// Clamps a double into [lo, hi]; NaN gives lo.
double clamp(double v, double lo, double hi);

}  // namespace tovenix::num
