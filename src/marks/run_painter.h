#pragma once
// Runs of pixels written under one rule in one colour: the fills of shapes, the spans of strokes.

#include <array>
#include <cstdint>

#include "marks/canvas.h"

namespace tovenix::marks {

// Gives each run the same result as write_pixel gives each of its pixels, with the rule chosen once
// for the run rather than for every pixel.
//
// Over a pixel that is not transparent every blend is one formula per channel. The mixes round
// d (255 - k) / 255 + c k / 255 (translucent is k = 102: 0.6 and 0.4 are 153 / 255 and 102 / 255),
// which detail::mix255 computes as (2 x + 255) / 510 with x = d (255 - k) + c k; that is
// (x + 127) / 255 for whole x. The multiply is d c / 255. Either way it is floor(v / 255) for
// v = d * factor + offset, at most 65280, where floor(v / 255) = (v + 1 + (v >> 8)) >> 8; alpha
// becomes 255 with factor 0 and offset 255 * 255 + 127. A run with no transparent pixel goes
// through that formula in 16-bit lanes; any other run pixel by pixel through tables made from
// write_pixel itself.
class RunPainter {
 public:
  RunPainter(Rgba color, Blend blend);
  void paint(std::uint8_t* p, std::int64_t n) const;

 private:
  void paint_pixels(std::uint8_t* p, std::int64_t n) const;

  Rgba color_;
  Blend blend_;
  std::uint8_t clear_alpha_ = 255;  // the alpha a transparent pixel takes (the colour's own channels)
  std::array<std::uint16_t, 4> factor_{}, offset_{};  // per channel, over a pixel that is not transparent
  std::array<std::array<std::uint8_t, 256>, 3> table_{};  // red, green and blue over such a pixel
};

}  // namespace tovenix::marks
