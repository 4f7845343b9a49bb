#pragma once
// The recording's one time type.
//
// A `MediaTime` is a whole number of nanoseconds on the recording's time line: the unit of the steady
// clock the grab and the sound sources read and of the WebM container, and fine enough that rounding a
// stamp to it never moves a frame or a sample. The grids media is laid on (one slot per frame at the
// frame rate, one per sample at the sample rate, a container's own time base) are a `TimeBase`: a
// position on a grid becomes a time and back through `from_ticks` / `to_ticks`, in integer arithmetic
// rounded half away from zero, so no stamp drifts by float error however long the recording. One unit
// for every time keeps sums and comparisons plain; the rational part lives only where a grid is met.
// Milliseconds and seconds as floating-point numbers exist only at the page's edge and in reports.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>

#include "base/numeric.h"

namespace tovenix::record {

// A rational time base: one tick lasts num/den seconds.
struct TimeBase {
  std::int64_t num = 1;
  std::int64_t den = 1;
  bool operator==(const TimeBase&) const = default;
};

inline constexpr TimeBase kNanosecondBase{1, 1'000'000'000};

// `value` * b / c rounded half away from zero (b, c > 0), saturating at the int64 range.
std::int64_t rescale_rounded(std::int64_t value, std::int64_t b, std::int64_t c);
// The same rounded towards minus infinity.
std::int64_t rescale_floor(std::int64_t value, std::int64_t b, std::int64_t c);
// The same rounded towards plus infinity.
std::int64_t rescale_ceil(std::int64_t value, std::int64_t b, std::int64_t c);

// `ticks` of base `from` in base `to`, rounded half away from zero.
std::int64_t rescale(std::int64_t ticks, TimeBase from, TimeBase to);

class MediaTime {
 public:
  constexpr MediaTime() = default;

  static constexpr MediaTime from_ns(std::int64_t ns) { return MediaTime(ns); }
  static constexpr MediaTime from_us(std::int64_t us) { return MediaTime(us * 1000); }
  static constexpr MediaTime from_ms(std::int64_t ms) { return MediaTime(ms * 1'000'000); }
  static constexpr MediaTime max() { return MediaTime(std::numeric_limits<std::int64_t>::max()); }
  template <class Rep, class Period>
  static constexpr MediaTime from_duration(std::chrono::duration<Rep, Period> d) {
    return MediaTime(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
  }
  // A floating-point millisecond figure from outside (the page, a report), rounded to the
  // nanosecond; a figure that is not finite or lies past the range saturates.
  static MediaTime from_ms_double(double ms);
  static MediaTime from_seconds_double(double seconds);

  constexpr std::int64_t ns() const { return ns_; }
  double ms() const { return static_cast<double>(ns_) / 1e6; }
  double seconds() const { return static_cast<double>(ns_) / 1e9; }
  constexpr std::chrono::nanoseconds duration() const { return std::chrono::nanoseconds(ns_); }

  constexpr MediaTime operator+(MediaTime o) const { return MediaTime(ns_ + o.ns_); }
  constexpr MediaTime operator-(MediaTime o) const { return MediaTime(ns_ - o.ns_); }
  constexpr MediaTime& operator+=(MediaTime o) { ns_ += o.ns_; return *this; }
  constexpr MediaTime& operator-=(MediaTime o) { ns_ -= o.ns_; return *this; }
  constexpr auto operator<=>(const MediaTime&) const = default;

 private:
  constexpr explicit MediaTime(std::int64_t ns) : ns_(ns) {}
  std::int64_t ns_ = 0;
};

// The time of tick `ticks` of `base`, rounded to the nanosecond.
MediaTime from_ticks(std::int64_t ticks, TimeBase base);
// The tick of `base` nearest to `t` (half away from zero).
std::int64_t to_ticks(MediaTime t, TimeBase base);
// The last tick of `base` at or before `t`, and the first at or after it.
std::int64_t to_ticks_floor(MediaTime t, TimeBase base);
std::int64_t to_ticks_ceil(MediaTime t, TimeBase base);

// How far apart two times are.
constexpr MediaTime distance(MediaTime a, MediaTime b) { return a > b ? a - b : b - a; }
// `part` as a share of `whole` (a progress figure); 0 for an empty whole.
inline double share_of(MediaTime part, MediaTime whole) {
  return whole > MediaTime{} ? static_cast<double>(part.ns()) / static_cast<double>(whole.ns()) : 0.0;
}

// One slot per frame at `fps` frames a second; one per sample at `rate` samples a second.
constexpr TimeBase frame_base(std::uint32_t fps) { return TimeBase{1, std::max<std::int64_t>(fps, 1)}; }
constexpr TimeBase sample_base(std::uint32_t rate) { return TimeBase{1, std::max<std::int64_t>(rate, 1)}; }

// Definitions, inline so that the encoders' own libraries use the type without linking the recording.
namespace media_time_detail {

// A compiler extension (GCC and Clang), marked so that pedantic builds accept it.
__extension__ using Wide = __int128;

inline std::int64_t clamp_wide(Wide v) {
  constexpr Wide lo = std::numeric_limits<std::int64_t>::min();
  constexpr Wide hi = std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(v < lo ? lo : v > hi ? hi : v);
}

// Integer division of a product that fits 128 bits (the factors are 64-bit) with the remainder's
// sign deciding the direction: -1 floor, 0 nearest (half away from zero), +1 ceiling.
inline std::int64_t divide(std::int64_t value, std::int64_t b, std::int64_t c, int direction) {
  if (c <= 0 || b <= 0) return 0;
  const Wide product = Wide{value} * b;
  Wide q = product / c;
  const Wide r = product % c;
  if (r != 0) {
    if (direction < 0 && r < 0) q -= 1;
    if (direction > 0 && r > 0) q += 1;
    if (direction == 0) {
      const Wide twice = r < 0 ? -2 * r : 2 * r;
      if (twice >= c) q += r < 0 ? -1 : 1;
    }
  }
  return clamp_wide(q);
}

}  // namespace media_time_detail

inline std::int64_t rescale_rounded(std::int64_t value, std::int64_t b, std::int64_t c) {
  return media_time_detail::divide(value, b, c, 0);
}
inline std::int64_t rescale_floor(std::int64_t value, std::int64_t b, std::int64_t c) {
  return media_time_detail::divide(value, b, c, -1);
}
inline std::int64_t rescale_ceil(std::int64_t value, std::int64_t b, std::int64_t c) {
  return media_time_detail::divide(value, b, c, 1);
}

inline std::int64_t rescale(std::int64_t ticks, TimeBase from, TimeBase to) {
  // ticks * from.num / from.den = result * to.num / to.den
  using media_time_detail::Wide;
  const Wide b = Wide{from.num} * to.den, c = Wide{from.den} * to.num;
  if (b <= 0 || c <= 0) return 0;
  // The recording's bases keep both cross products well inside 64 bits; any others go through long
  // double.
  if (b > std::numeric_limits<std::int64_t>::max() || c > std::numeric_limits<std::int64_t>::max()) {
    const long double exact =
        static_cast<long double>(ticks) * static_cast<long double>(b) / static_cast<long double>(c);
    return num::saturate<std::int64_t>(static_cast<double>(std::round(exact)));
  }
  return rescale_rounded(ticks, static_cast<std::int64_t>(b), static_cast<std::int64_t>(c));
}

inline MediaTime MediaTime::from_ms_double(double ms) { return MediaTime(num::round_to<std::int64_t>(ms * 1e6)); }

inline MediaTime MediaTime::from_seconds_double(double seconds) {
  return MediaTime(num::round_to<std::int64_t>(seconds * 1e9));
}

inline MediaTime from_ticks(std::int64_t ticks, TimeBase base) {
  return MediaTime::from_ns(rescale(ticks, base, kNanosecondBase));
}

inline std::int64_t to_ticks(MediaTime t, TimeBase base) { return rescale(t.ns(), kNanosecondBase, base); }

inline std::int64_t to_ticks_floor(MediaTime t, TimeBase base) {
  return rescale_floor(t.ns(), base.den, 1'000'000'000 * base.num);
}

inline std::int64_t to_ticks_ceil(MediaTime t, TimeBase base) {
  return rescale_ceil(t.ns(), base.den, 1'000'000'000 * base.num);
}

}  // namespace tovenix::record
