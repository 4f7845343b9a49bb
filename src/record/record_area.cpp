/*
 * Maps the page's hole from logical pixels to whole device pixels of one monitor, then derives the
 * annotation stage and the grab timing. locate_record_area does not test for NaN or infinity
 * itself, so check_hole_shape has to accept the hole first; the area it returns then feeds
 * make_stage_layout.
 */
#include "record/record_area.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/numeric.h"
#include "capture/capture_service.h"
#include "marks/mark_validation.h"

namespace tovenix::record {

namespace {

constexpr const char* kOutside = "The selection is outside the screen.";
constexpr const char* kTooSmall = "Drag a larger area.";

// An edge in monitor pixels: rounded to 1/1024 of a pixel first, so floating-point noise (a 125 %
// scale times a logical edge) does not push it over a whole pixel, then floored or ceiled and clamped.
std::int64_t edge(double device, bool up, std::int32_t limit) {
  // A device edge of 125.0000001 snaps to 125 and is ceiled to 125; without the snap it would
  // become 126.
  const double snapped = std::round(device * 1024) / 1024;
  const double whole = up ? std::ceil(snapped) : std::floor(snapped);
  return static_cast<std::int64_t>(std::clamp(whole, 0.0, static_cast<double>(limit)));
}

// Serves the size check only. The area's real size comes from its outward-rounded edges and can be
// larger: at scale 1, a hole from 0.5 to 10.5 measures 10 here but covers pixels 0 to 11.
std::uint32_t device_size(double logical, double scale) {
  const double rounded = num::round_half_away(logical * scale);
  return static_cast<std::uint32_t>(std::clamp(rounded, 1.0, 4294967295.0));
}

}  // namespace

Status check_hole_shape(const LogicalRect& hole) {
  if (!std::isfinite(hole.x) || !std::isfinite(hole.y) || !std::isfinite(hole.width) || !std::isfinite(hole.height)) {
    return fail(kOutside);
  }
  if (hole.width < 2 || hole.height < 2) return fail(kTooSmall);
  return {};
}

Result<RecordArea> locate_record_area(const LogicalRect& hole, const std::vector<platform::MonitorRecord>& monitors) {
  // The hole's centre picks the monitor, so a hole lying across two is cut to its part on the
  // picked one.
  auto monitor = capture::monitor_at_logical_point(monitors, hole.x + hole.width / 2, hole.y + hole.height / 2);
  if (!monitor) return fail("No display is available.");
  RecordArea area;
  area.monitor = *monitor;
  // 120 dpi gives 1.25; a value below 97 counts as 1.
  area.scale = monitor->dpi < 97 ? 1.0 : monitor->dpi / 96.0;
  const double s = area.scale;
  if (device_size(hole.width, s) < 2 || device_size(hole.height, s) < 2) return fail(kTooSmall);
  const std::int64_t left = edge(hole.x * s - monitor->left, false, monitor->width);
  const std::int64_t top = edge(hole.y * s - monitor->top, false, monitor->height);
  const std::int64_t right = edge((hole.x + hole.width) * s - monitor->left, true, monitor->width);
  const std::int64_t bottom = edge((hole.y + hole.height) * s - monitor->top, true, monitor->height);
  // A hole wholly beside the monitor has both edges clamped to the same border, such as 0 and 0,
  // and is refused here.
  if (!(left < right && top < bottom)) return fail(kOutside);
  area.x = static_cast<std::uint32_t>(left);
  area.y = static_cast<std::uint32_t>(top);
  area.width = static_cast<std::uint32_t>(right - left);
  area.height = static_cast<std::uint32_t>(bottom - top);
  return area;
}

StageLayout make_stage_layout(const RecordArea& area, const LogicalRect& hole_in_overlay, double stage_width,
                              double stage_height) {
  const StageLayout fallback{hole_in_overlay.width, hole_in_overlay.height, area.width, area.height, 0, 0,
                             area.width, area.height};
  if (!(stage_width > 0 && stage_height > 0)) return fallback;
  const double k = std::max(1.0, area.scale);
  const auto pixel_width = num::round_to<std::uint32_t>(k * stage_width);
  const auto pixel_height = num::round_to<std::uint32_t>(k * stage_height);
  if (pixel_width == 0 || pixel_height == 0) return fallback;
  auto region = marks::check_mark_region(hole_in_overlay.x, hole_in_overlay.y, hole_in_overlay.width,
                                         hole_in_overlay.height, stage_width, stage_height, pixel_width, pixel_height);
  if (!region) return fallback;
  const auto offset_x = num::saturate_int<std::int32_t>(region->x);
  const auto offset_y = num::saturate_int<std::int32_t>(region->y);
  // A negative offset adds nothing to the size needed. The sum saturates, because a wrapped one
  // could look small enough to fit. An offset of 900 with an area 200 wide needs 1100, so a stage
  // 1000 wide falls back to the area alone.
  const auto need_w = num::saturating_add<std::uint32_t>(area.width, static_cast<std::uint32_t>(std::max(offset_x, 0)));
  const auto need_h = num::saturating_add<std::uint32_t>(area.height, static_cast<std::uint32_t>(std::max(offset_y, 0)));
  if (pixel_width < need_w || pixel_height < need_h) return fallback;
  return StageLayout{stage_width, stage_height, pixel_width, pixel_height, offset_x, offset_y, area.width, area.height};
}

std::uint32_t clamp_record_fps(std::uint32_t fps) { return std::clamp<std::uint32_t>(fps, 1, 240); }

std::uint32_t grab_interval_ms(std::uint32_t fps) {
  // 60 fps gives 16.67, rounded to 17 ms. Clamping the rate first keeps a rate of 0 from dividing
  // by zero.
  return static_cast<std::uint32_t>(std::lround(std::max(1000.0 / clamp_record_fps(fps), 4.0)));
}

}  // namespace tovenix::record
