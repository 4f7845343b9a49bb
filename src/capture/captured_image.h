#pragma once
// A captured picture is the program's one picture type.

#include "base/rgba_image.h"

namespace tovenix::capture {

using CapturedImage = RgbaImage;

}  // namespace tovenix::capture
