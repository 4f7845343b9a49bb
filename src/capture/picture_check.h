#pragma once
// Whether a grabbed picture looks drawn at the display's scale or enlarged from a smaller picture.
// The result only goes to the operations log, where it helps to tell blurry captures apart.

#include <cstdint>
#include <string_view>

#include "capture/captured_image.h"

namespace tovenix::capture {

struct PictureCheck {
  double even_odd = 0;  // mean luminance step between neighbouring pixels
  double crisp = 0;     // share of edges that change in one pixel step
  std::uint64_t edges = 0;
  std::string_view verdict;
};

// Samples one pixel triple in every fourth column of every fourth row.
PictureCheck check_picture(const CapturedImage& image, double scale);

}  // namespace tovenix::capture
