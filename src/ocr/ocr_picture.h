#pragma once
// Preparing a picture for the engine: small pictures taken on unscaled displays are doubled in size,
// which lets the engine read small screen text it would otherwise miss. Pure; any thread.

#include <cstdint>

#include "base/rgba_image.h"

namespace tovenix::ocr {

// 2 when the picture is doubled (scale at most 1.0, the larger side doubled at most 3200 pixels and
// at most 4,000,000 bytes of RGBA), else 1.
int enlargement_factor(std::uint32_t width, std::uint32_t height, double scale);

// The picture at twice its width and height, resampled with a Lanczos filter of support 3.
RgbaImage enlarge_twice_lanczos3(const RgbaImage& picture);

// The picture as the engine gets it: doubled by the rule above, else unchanged.
RgbaImage prepare_ocr_picture(RgbaImage picture, double scale);

}  // namespace tovenix::ocr
