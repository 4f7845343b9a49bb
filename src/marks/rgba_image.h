#pragma once
// Marks draw onto the program's one picture type.

#include "base/rgba_image.h"

namespace tovenix::marks {

using RgbaImage = tovenix::RgbaImage;

}  // namespace tovenix::marks
