#pragma once
// The default window icon: the page's application icon, decoded and scaled to the large-icon size.

#include <optional>
#include <string_view>

#include "frontend/embedded_assets.h"
#include "platform/webview_shell.h"

namespace tovenix::frontend {

// The size of large icons. X11 has no system metric for it; 32 is what such a metric reads at 96 DPI.
inline constexpr int kLargeIconSize = 32;

// A PNG's pixels as RGBA; none when the bytes are not a PNG libpng can read, or it is larger than
// 4096 x 4096.
std::optional<platform::RgbaImage> decode_png_rgba(std::string_view png);

// Scales by averaging each target pixel's source area, weighted by alpha so that transparent pixels
// lend no colour to the edges.
platform::RgbaImage scale_rgba(const platform::RgbaImage& image, int width, int height);

// The embedded application icon at `metric` x `metric` pixels (32 when `metric` is below 1); none when
// the table holds no icon or it cannot be read.
std::optional<platform::RgbaImage> load_default_window_icon(const EmbeddedAssets& assets, int metric);

}  // namespace tovenix::frontend
