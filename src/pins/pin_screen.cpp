/*
 * Answers the pins' questions about monitors, scale factors and the pointer, turning physical
 * pixels into logical ones by dividing by a monitor's scale. The window queries ask the shell for
 * a rectangle and look for the monitor at its centre, while the others start from a recorded
 * rectangle, a given point or the pointer. When the display service or a needed reading is
 * missing, the answer is none, an empty list or 0, except that a given point is then converted at
 * scale 1.
 */
#include "pins/pin_screen.h"

#include <cmath>

namespace tovenix::pins {
namespace {

using platform::MonitorRecord;
using platform::ScreenPoint;

// The left and top edges belong to a monitor, the right and bottom ones do not, so a point on the
// seam of two adjoining monitors falls in just one. With left 0 and width 1920, x 1919 is inside
// and x 1920 is not.
std::optional<MonitorRecord> monitor_holding(const std::vector<MonitorRecord>& monitors, ScreenPoint point) {
  for (const MonitorRecord& m : monitors) {
    // The sums are made in 64 bits, since left plus width could overflow 32.
    if (point.x >= m.left && point.y >= m.top && std::int64_t{point.x} < std::int64_t{m.left} + m.width &&
        std::int64_t{point.y} < std::int64_t{m.top} + m.height) {
      return m;
    }
  }
  return std::nullopt;
}

// The origin is divided by the scale as well as the size: an area at x 1920, 2880 wide, at scale
// 1.5 becomes x 1280, 1920 wide.
LogicalRect logical_work_area(platform::Display& display, const MonitorRecord& monitor) {
  const DesktopRect area = display.work_area(monitor);
  const double s = monitor.scale();
  return {area.x / s, area.y / s, area.width / s, area.height / s};
}

std::optional<ScreenPoint> centre_of(platform::Platform& platform, std::string_view label) {
  const auto rect = window_rect(platform, label);
  if (!rect) return std::nullopt;
  return ScreenPoint{static_cast<std::int32_t>(rect->x + rect->width / 2),
                     static_cast<std::int32_t>(rect->y + rect->height / 2)};
}

}  // namespace

std::optional<DesktopRect> window_rect(platform::Platform& platform, std::string_view label) {
  if (!platform.shell) return std::nullopt;
  const auto state = platform.shell->window_state(label);
  if (!state) return std::nullopt;
  return DesktopRect{state->x, state->y, state->width, state->height};
}

std::optional<double> window_scale(platform::Platform& platform, std::string_view label) {
  if (!platform.display) return std::nullopt;
  const auto centre = centre_of(platform, label);
  if (!centre) return std::nullopt;
  const auto monitor = platform::nearest_monitor(platform.display->monitors(), *centre);
  if (!monitor) return std::nullopt;
  return monitor->scale();
}

std::optional<LogicalRect> pin_work_area(platform::Platform& platform, std::string_view label) {
  if (!platform.display) return std::nullopt;
  const auto centre = centre_of(platform, label);
  if (!centre) return std::nullopt;
  // A centre that no monitor holds falls back to the primary one here, whereas `window_scale`
  // takes the nearest.
  std::optional<MonitorRecord> monitor = monitor_holding(platform.display->monitors(), *centre);
  if (!monitor) monitor = platform.display->primary_monitor();
  if (!monitor) return std::nullopt;
  return logical_work_area(*platform.display, *monitor);
}

std::optional<PinScreen> screen_of_window(platform::Platform& platform, const LogicalRect& window) {
  if (!platform.display) return std::nullopt;
  const std::vector<MonitorRecord> monitors = platform.display->monitors();
  // The fallback below reads the first monitor, so an empty list has to end here.
  if (monitors.empty()) return std::nullopt;
  const double cx = window.x + window.width / 2, cy = window.y + window.height / 2;
  // Each monitor reckons logical pixels by its own scale: the centre taken at that scale.
  const auto at_scale = [&](double s) {
    // Floor rather than a plain cast, which rounds toward zero and would move a centre of -0.5
    // onto pixel 0, perhaps into the next monitor.
    return ScreenPoint{static_cast<std::int32_t>(std::floor(cx * s)), static_cast<std::int32_t>(std::floor(cy * s))};
  };
  std::optional<MonitorRecord> monitor;
  // The first monitor that holds the centre at its own scale wins, so list order decides when
  // several would. With a monitor 0 to 1920 at scale 1 and another 1920 to 4800 at scale 1.5, a
  // centre at x 2000 misses the first, but becomes 3000 and lies in the second.
  for (const MonitorRecord& m : monitors) {
    if (monitor_holding({m}, at_scale(m.scale()))) {
      monitor = m;
      break;
    }
  }
  if (!monitor) monitor = platform::nearest_monitor(monitors, at_scale(monitors.front().scale()));
  return PinScreen{monitor->scale(), logical_work_area(*platform.display, *monitor)};
}

std::optional<LogicalPoint> sample_cursor_position(platform::Platform& platform) {
  if (!platform.display) return std::nullopt;
  const auto point = platform.display->pointer_position();
  if (!point) return std::nullopt;
  return logical_pointer(platform, *point);
}

LogicalPoint logical_pointer(platform::Platform& platform, platform::ScreenPoint point) {
  // The monitor from the display service's copy of the list: asking for the monitor under the pointer
  // would read the pointer a second time.
  const auto monitor =
      platform.display ? platform::nearest_monitor(platform.display->monitors(), point) : std::nullopt;
  // With no monitor to ask, the point passes through unchanged.
  const double s = monitor ? monitor->scale() : 1.0;
  return LogicalPoint{point.x / s, point.y / s};
}

std::optional<PinPlacement> placement_at_pointer(platform::Platform& platform) {
  if (!platform.display) return std::nullopt;
  const auto point = platform.display->pointer_position();
  if (!point) return std::nullopt;
  std::optional<MonitorRecord> monitor = monitor_holding(platform.display->monitors(), *point);
  if (!monitor) monitor = platform.display->primary_monitor();
  if (!monitor) return std::nullopt;
  const double s = monitor->scale();
  const LogicalRect work = logical_work_area(*platform.display, *monitor);
  // Pointer and work area are divided by the same monitor's scale, so they can be compared with
  // each other.
  return PinPlacement{point->x / s, point->y / s, s, work.x, work.y, work.width, work.height};
}

WorkAreas work_areas(platform::Platform& platform) {
  WorkAreas out;
  if (!platform.display) return out;
  for (const MonitorRecord& m : platform.display->monitors()) out.areas.push_back(logical_work_area(*platform.display, m));
  if (const auto primary = platform.display->primary_monitor()) {
    out.primary = logical_work_area(*platform.display, *primary);
  }
  return out;
}

double desktop_area(platform::Platform& platform) {
  if (!platform.display) return 0;
  double area = 0;
  // Each side is divided by the scale before multiplying, so a 2880 by 1800 monitor at scale 1.5
  // counts as 1920 by 1200.
  for (const MonitorRecord& m : platform.display->monitors()) area += m.width / m.scale() * (m.height / m.scale());
  return area;
}

}  // namespace tovenix::pins
