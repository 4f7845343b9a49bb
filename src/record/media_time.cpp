#include "record/media_time.h"

#include <cmath>

#include "base/numeric.h"

namespace tovenix::record {
namespace {

using Wide = __int128;

std::int64_t clamp_wide(Wide v) {
  constexpr Wide lo = std::numeric_limits<std::int64_t>::min();
  constexpr Wide hi = std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(v < lo ? lo : v > hi ? hi : v);
}

// Integer division of a product that fits 128 bits (the factors are 64-bit) with the remainder's
// sign deciding the direction: -1 floor, 0 nearest (half away from zero), +1 ceiling.
std::int64_t divide(std::int64_t value, std::int64_t b, std::int64_t c, int direction) {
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

}  // namespace

std::int64_t rescale_rounded(std::int64_t value, std::int64_t b, std::int64_t c) { return divide(value, b, c, 0); }
std::int64_t rescale_floor(std::int64_t value, std::int64_t b, std::int64_t c) { return divide(value, b, c, -1); }
std::int64_t rescale_ceil(std::int64_t value, std::int64_t b, std::int64_t c) { return divide(value, b, c, 1); }

std::int64_t rescale(std::int64_t ticks, TimeBase from, TimeBase to) {
  // ticks * from.num / from.den = result * to.num / to.den
  const Wide b = Wide{from.num} * to.den, c = Wide{from.den} * to.num;
  if (b <= 0 || c <= 0) return 0;
  // Both factors come from 32-bit-sized bases in practice; fall back to a reduced pair when they do not
  // fit 64 bits.
  if (b > std::numeric_limits<std::int64_t>::max() || c > std::numeric_limits<std::int64_t>::max()) {
    const long double exact = static_cast<long double>(ticks) * static_cast<long double>(b) / static_cast<long double>(c);
    return num::saturate<std::int64_t>(static_cast<double>(std::round(exact)));
  }
  return rescale_rounded(ticks, static_cast<std::int64_t>(b), static_cast<std::int64_t>(c));
}

MediaTime MediaTime::from_ms_double(double ms) { return MediaTime(num::round_to<std::int64_t>(ms * 1e6)); }

MediaTime MediaTime::from_seconds_double(double seconds) {
  return MediaTime(num::round_to<std::int64_t>(seconds * 1e9));
}

MediaTime from_ticks(std::int64_t ticks, TimeBase base) {
  return MediaTime::from_ns(rescale(ticks, base, kNanosecondBase));
}

std::int64_t to_ticks(MediaTime t, TimeBase base) { return rescale(t.ns(), kNanosecondBase, base); }

std::int64_t to_ticks_floor(MediaTime t, TimeBase base) {
  return rescale_floor(t.ns(), base.den, 1'000'000'000 * base.num);
}

std::int64_t to_ticks_ceil(MediaTime t, TimeBase base) {
  return rescale_ceil(t.ns(), base.den, 1'000'000'000 * base.num);
}

}  // namespace tovenix::record
