#pragma once
// The one rule for a window's three kinds of pixels.
//
// Logical pixels are what the program reasons in (a window "280 wide"); physical pixels are the
// screen's; page (CSS) pixels are what a window's page lays itself out in. The desktop's scale turns
// logical pixels into physical ones. The toolkit reaches that scale in two steps that multiply: a
// whole-number window scale (each toolkit pixel is that many physical ones) and a zoom the web engine
// gives every page by itself from the desktop's DPI. A window that sets a page zoom of its own must
// divide by both, or its page comes out at the product of the two (a page meant for 1.5 drawn at 2.25).

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tovenix::platform {

struct ToolkitScale {
  int window = 1;     // physical pixels per toolkit pixel (a whole number)
  double text = 1.0;  // the page zoom the web engine applies by itself: the DPI over 96
};

// Physical pixels per logical pixel: what the desktop asks for, through either step.
inline double desktop_scale(const ToolkitScale& toolkit) {
  const double text = std::isfinite(toolkit.text) && toolkit.text > 0 ? toolkit.text : 1.0;
  return std::max(static_cast<double>(std::max(1, toolkit.window)), text);
}

// Physical pixels per page pixel for a window that asked for `page_scale` (0: the desktop's scale).
inline double page_scale_for(const ToolkitScale& toolkit, double page_scale) {
  return std::isfinite(page_scale) && page_scale > 0 ? page_scale : desktop_scale(toolkit);
}

// The zoom a window's web view is given so that its page gets `page_scale` physical pixels per page
// pixel: what the two toolkit steps do not already give.
inline double page_zoom(const ToolkitScale& toolkit, double page_scale) {
  const double text = std::isfinite(toolkit.text) && toolkit.text > 0 ? toolkit.text : 1.0;
  return page_scale_for(toolkit, page_scale) / (std::max(1, toolkit.window) * text);
}

// A physical length in toolkit pixels (at least one), and back.
inline std::int32_t toolkit_length(std::int32_t physical, const ToolkitScale& toolkit) {
  return std::max<std::int32_t>(1, physical / std::max(1, toolkit.window));
}
inline std::int32_t toolkit_position(std::int32_t physical, const ToolkitScale& toolkit) {
  return physical / std::max(1, toolkit.window);
}

// A length the program reasons in, in physical pixels at `scale`.
inline std::int32_t physical_length(double logical, double scale) {
  const double s = std::isfinite(scale) && scale > 0 ? scale : 1.0;
  const double value = std::isfinite(logical) ? logical * s : 0.0;
  return static_cast<std::int32_t>(std::lround(std::clamp(value, -32768.0, 32767.0)));
}

// A length of a window's page, in physical pixels: what the page's own size requests become.
inline std::int32_t physical_from_page(double page_pixels, double page_scale) {
  return std::max<std::int32_t>(1, physical_length(page_pixels, page_scale));
}

}  // namespace tovenix::platform
