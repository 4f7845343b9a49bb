/*
 * Converts between physical desktop pixels and logical units, which are pixels divided by a
 * monitor's scale, and cuts rectangles to what a picture or stage can hold. Rectangles with
 * nothing left are reported as none or left out, so callers get no empty ones.
 */
#include "capture/grab_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/numeric.h"

namespace tovenix::capture {
namespace {

// Right and bottom edges are excluded, so a point on the edge shared by two adjoining rectangles
// belongs to one of them only.
bool holds(const LogicalRect& r, double x, double y) {
  return r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height;
}

bool same_place(const MonitorRecord& a, const MonitorRecord& b) {
  return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height && a.dpi == b.dpi;
}

// The edge in pixels: the value snapped to 1/1024 pixel (half away from zero), then floored or ceiled,
// then held within [0, limit].
std::uint32_t pixel_edge(double value, bool ceiling, std::uint32_t limit) {
  // The snap removes floating-point noise that would otherwise add a pixel: 300.0000001 would be
  // ceiled to 301, but snaps to 300 first.
  const double snapped = num::round_half_away(value * 1024) / 1024;
  const double edge = ceiling ? std::ceil(snapped) : std::floor(snapped);
  return static_cast<std::uint32_t>(num::clamp(edge, 0, limit));
}

}  // namespace

// Each monitor is divided by its own scale, so neighbours with different scales can overlap or
// leave gaps. One spanning 0 to 1920 at scale 1 overlaps one spanning 1920 to 3840 at 1.5, whose
// logical span is 1280 to 2560.
LogicalRect logical_rect(const MonitorRecord& monitor) {
  const double scale = monitor.scale();
  return LogicalRect{monitor.left / scale, monitor.top / scale, monitor.width / scale, monitor.height / scale};
}

std::optional<MonitorRecord> monitor_at_point(const std::vector<MonitorRecord>& monitors,
                                              const std::optional<MonitorRecord>& last_grabbed, double x, double y) {
  if (monitors.empty() || std::isnan(x) || std::isnan(y)) return std::nullopt;
  // Where logical rectangles overlap, the monitor grabbed last wins, provided it is still listed
  // with the same place and dpi.
  if (last_grabbed) {
    for (const MonitorRecord& m : monitors) {
      if (same_place(m, *last_grabbed) && holds(logical_rect(m), x, y)) return m;
    }
  }
  for (const MonitorRecord& m : monitors) {
    if (holds(logical_rect(m), x, y)) return m;
  }
  // The point lies in a gap or off the desktop: take the monitor with the nearest centre, the
  // earlier one on a tie. Testing `nearest` for null gets one chosen even if every distance is
  // infinite.
  const MonitorRecord* nearest = nullptr;
  double best = std::numeric_limits<double>::infinity();
  for (const MonitorRecord& m : monitors) {
    const LogicalRect r = logical_rect(m);
    const double dx = r.x + r.width / 2 - x, dy = r.y + r.height / 2 - y;
    const double distance = dx * dx + dy * dy;
    if (!nearest || distance < best) {
      nearest = &m;
      best = distance;
    }
  }
  return *nearest;
}

std::optional<FrameRect> region_pixels(double x, double y, double width, double height, const MonitorRecord& monitor,
                                      std::uint32_t picture_width, std::uint32_t picture_height) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height)) return std::nullopt;
  double s = monitor.dpi / 96.0;
  if (!std::isnormal(s) || s <= 0) s = 1;
  // Near edges round down and far edges up, so partly covered pixels are included. At 144 dpi with
  // the monitor at 0, x 101 and width 33 give 151.5 and 201, hence pixels 151 to 201, a width of
  // 50.
  const std::uint32_t x0 = pixel_edge(x * s - monitor.left, false, picture_width);
  const std::uint32_t y0 = pixel_edge(y * s - monitor.top, false, picture_height);
  const std::uint32_t x1 = pixel_edge((x + width) * s - monitor.left, true, picture_width);
  const std::uint32_t y1 = pixel_edge((y + height) * s - monitor.top, true, picture_height);
  // A region wholly outside the picture has both edges held to the same limit and ends here, as
  // does a negative size.
  if (x0 >= x1 || y0 >= y1) return std::nullopt;
  return FrameRect{x0, y0, x1 - x0, y1 - y0};
}

std::optional<FrameRect> source_read_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                                    std::uint32_t height, std::uint32_t source_width,
                                                    std::uint32_t source_height) {
  const std::uint32_t x0 = std::min(x, source_width);
  const std::uint32_t y0 = std::min(y, source_height);
  // The saturating sum keeps a huge width from wrapping round: x 10 with width 4294967295 in a
  // source 100 wide ends at 100, leaving 90.
  const std::uint32_t x1 = std::min(source_width, num::saturating_add(x0, width));
  const std::uint32_t y1 = std::min(source_height, num::saturating_add(y0, height));
  if (x >= x1 || y >= y1) return std::nullopt;
  return FrameRect{x0, y0, x1 - x0, y1 - y0};
}

// `box` must lie within `image`, as nothing is checked here. Rows are packed at 4 bytes a pixel
// without padding.
CapturedImage crop_image(const CapturedImage& image, const FrameRect& box) {
  CapturedImage out;
  out.width = box.width;
  out.height = box.height;
  out.pixels.resize(std::size_t{out.width} * out.height * 4);
  const std::size_t row_bytes = std::size_t{out.width} * 4;
  for (std::uint32_t row = 0; row < out.height; ++row) {
    const std::size_t from = (std::size_t{box.y + row} * image.width + box.x) * 4;
    std::memcpy(out.pixels.data() + row_bytes * row, image.pixels.data() + from, row_bytes);
  }
  return out;
}

std::vector<WindowTarget> clip_window_targets(const std::vector<WindowCandidate>& windows, double scale,
                                              double origin_x, double origin_y, double stage_width,
                                              double stage_height) {
  constexpr double kMinSide = 24;
  std::vector<WindowTarget> targets;
  for (const WindowCandidate& w : windows) {
    const double x = w.left / scale, y = w.top / scale;
    const double width = (w.right - w.left) / scale, height = (w.bottom - w.top) / scale;
    // A zero scale yields infinities or NaN, which are dropped here too.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height) || width <= 0 ||
        height <= 0) {
      continue;
    }
    const double x0 = std::max(x - origin_x, 0.0), x1 = std::min(x + width - origin_x, stage_width);
    const double y0 = std::max(y - origin_y, 0.0), y1 = std::min(y + height - origin_y, stage_height);
    // The least side applies to the visible part: a window 200 wide with 20 on the stage is left
    // out.
    if (x1 - x0 < kMinSide || y1 - y0 < kMinSide) continue;
    targets.push_back(WindowTarget{x0, y0, x1 - x0, y1 - y0, w.handle, w.process_id});
  }
  return targets;
}

}  // namespace tovenix::capture
