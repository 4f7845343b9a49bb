#pragma once
// The tray icon's pictures, drawn in code at each size the tray asks for, so every size is drawn for its
// own pixel grid rather than scaled from another.

#include "platform/tray.h"

namespace tovenix::core {

// The picture sizes of the five icon variants: 16, 20, 24, 32 and 48 pixels.
inline constexpr int kTrayVariantSizes[] = {16, 20, 24, 32, 48};
inline constexpr int kTrayVariantCount = 5;

// The variant for a small-icon width: up to 16 -> 0, 17-20 -> 1, 21-24 -> 2, 25-32 -> 3, 33 and more ->
// 4. A width below 1 counts as 16.
int tray_icon_variant_for(int small_icon_width);

// The application's tray picture, `size` pixels square: a blue rounded square with the four white corner
// marks of a capture frame. Edges are anti-aliased.
platform::TrayImage draw_tray_picture(int size);

}  // namespace tovenix::core
