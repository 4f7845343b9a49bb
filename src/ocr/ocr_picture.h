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

// The picture as the engine gets it, with the factor the rule above gives: doubled by 2, else unchanged.
RgbaImage enlarge_by(RgbaImage picture, int factor);

// How densely a picture taken at `scale` and enlarged by `factor` holds the screen: 96 pixels to the
// inch for a screen at its own size, times the display's scale when above 1, times the factor.
int ocr_pixels_per_inch(double scale, int factor);

}  // namespace tovenix::ocr
