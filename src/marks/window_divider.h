#pragma once
// Division of window sums by the window's length, as the blurs need it for every byte they write.

#include <bit>
#include <cstdint>

namespace tovenix::marks {

// floor(sum / taps) for a window sum of bytes, without a division. With l = floor(log2 taps) and
// m = ceil(2^(16 + l) / taps) < 2^16, the quotient floor(sum * m / 2^(16 + l)) is exact for every sum
// up to 255 * taps: its error sum * (m * taps - 2^(16 + l)) / taps / 2^(16 + l) stays below 1 / taps
// because 255 * taps^2 < 2^15 * taps < 2^(16 + l) for taps up to 127. Both steps stay in 16 bits (a high
// half, then a shift of 16-bit numbers), so that a loop of them vectorises.
class WindowDivider {
 public:
  // Odd window lengths from 3 to 127, whose sums of bytes also fit 16 bits.
  static bool fits(std::uint64_t taps) { return taps >= 3 && taps <= 127 && taps % 2 == 1; }
  explicit WindowDivider(std::uint32_t taps)
      : multiplier_(static_cast<std::uint16_t>(((std::uint64_t{1} << (16 + log2(taps))) + taps - 1) / taps)),
        shift_(static_cast<std::uint16_t>(log2(taps))) {}
  std::uint8_t operator()(std::uint16_t sum) const {
    const auto high = static_cast<std::uint16_t>((std::uint32_t{sum} * multiplier_) >> 16);
    return static_cast<std::uint8_t>(high >> shift_);
  }

 private:
  static int log2(std::uint32_t taps) { return std::bit_width(taps) - 1; }
  std::uint16_t multiplier_;
  std::uint16_t shift_;
};

}  // namespace tovenix::marks
