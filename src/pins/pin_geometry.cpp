/*
 * Works out where pin windows, their companions and restored pins go, starting from stored sizes,
 * zoom, rotation and pointer positions. Sizes start from content_size and the work-area limits go
 * through keep_inside, so a change to either reaches new and restored pins alike. The placement
 * functions work in logical pixels, and to_physical is a separate conversion with its own limits.
 * No state is kept between calls.
 */
#include "pins/pin_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/numeric.h"
#include "platform/webview_shell.h"

namespace tovenix::pins {
namespace {

constexpr double kCursorGap = 12;
constexpr double kCompanionGap = 8;
constexpr double kMinScale = 0.05, kMaxScale = 10;
constexpr double kMinOpacity = 0.1, kMaxOpacity = 1;

// A fractional delta counts as one whole step. Zero would too, so the callers return early for it.
double steps_of(double delta) { return std::clamp(std::fabs(delta), 1.0, 4.0); }

std::int32_t physical_position(double logical, double scale) {
  // NaN or infinity becomes 0 before the conversion to an integer; physical_extent then raises
  // that 0 to 1.
  const std::int32_t value = num::round_to<std::int32_t>(num::finite_or_zero(logical * scale));
  return std::clamp(value, platform::kMinWindowPosition, platform::kMaxWindowPosition);
}

std::int32_t physical_extent(double logical, double scale) {
  const std::int32_t value = num::round_to<std::int32_t>(num::finite_or_zero(logical * scale));
  return std::clamp(value, 1, platform::kMaxWindowExtent);
}

// lo .. max(lo, lo + room - size): a box larger than the room starts at its start.
double keep_inside(double value, double lo, double room, double size) {
  // With lo 0 and room 1000, a size of 300 at 900 moves back to 700; a size of 1200 gives an upper
  // limit of 0 and so starts at 0.
  return std::min(std::max(lo, lo + room - size), std::max(lo, value));
}

}  // namespace

double sanitize_scale(double scale) { return std::isfinite(scale) && scale > 0 ? scale : 1.0; }

LogicalSize content_size(double width, double height, double scale, std::uint16_t rotate) {
  LogicalSize size{std::max(1.0, width * scale), std::max(1.0, height * scale)};
  // std::max returns its first argument when the second is NaN, so NaN is already 1 here; these
  // checks catch infinity.
  if (!std::isfinite(size.width)) size.width = 1;
  if (!std::isfinite(size.height)) size.height = 1;
  if (rotate == 90 || rotate == 270) std::swap(size.width, size.height);
  return size;
}

LogicalSize window_size(double width, double height, double scale, std::uint16_t rotate) {
  const LogicalSize content = content_size(width, height, scale, rotate);
  return {content.width + kBand, content.height + kBand};
}

DesktopPoint to_physical(LogicalPoint point, double scale) {
  const double s = sanitize_scale(scale);
  return {physical_position(point.x, s), physical_position(point.y, s)};
}

PhysicalSize to_physical(LogicalSize size, double scale) {
  const double s = sanitize_scale(scale);
  return {physical_extent(size.width, s), physical_extent(size.height, s)};
}

LogicalPoint place_near_cursor(const PinPlacement& p, double width, double height) {
  double x = p.cursorX + kCursorGap;
  // On a work area 1920 wide with the pointer at 1800, a box of 300 would end at 2112, so it flips
  // to 1800 - 300 - 12 = 1488.
  if (p.workX + p.workWidth < p.cursorX + kCursorGap + width) x = p.cursorX - width - kCursorGap;
  double y = p.cursorY + kCursorGap;
  if (p.workY + p.workHeight < p.cursorY + kCursorGap + height) y = p.cursorY - height - kCursorGap;
  // A box wider or taller than the work area starts at its left or top edge: a tall picture placed
  // above the pointer would otherwise open with its top far above the screen.
  return {keep_inside(x, p.workX, p.workWidth, width), keep_inside(y, p.workY, p.workHeight, height)};
}

LogicalRect pin_window_rect(const PinRecord& pin) {
  // A stored frame wins over the placement and is returned unclamped.
  if (pin.frame) return *pin.frame;
  const LogicalSize size = window_size(pin.width, pin.height, pin.scale, pin.rotate);
  LogicalPoint corner{200, 200};
  if (pin.placement) {
    // The band is taken off first so that the content, not the glow, sits beside the pointer. The
    // glow may therefore reach past the work area.
    const LogicalPoint content = place_near_cursor(*pin.placement, std::max(size.width - kBand, 1.0),
                                                   std::max(size.height - kBand, 1.0));
    corner = {content.x - kGlow, content.y - kGlow};
  }
  return {corner.x, corner.y, size.width, size.height};
}

LogicalRect content_rect(const LogicalRect& w) {
  return {w.x + kGlow, w.y + kGlow, std::max(1.0, w.width - kBand), std::max(1.0, w.height - kBand)};
}

LogicalPoint place_companion(const LogicalRect& c, double cw, double ch, const LogicalRect& a) {
  double py = c.y + c.height + kCompanionGap;
  if (a.y + a.height < py + ch) {
    // On a work area 1080 high, content at 40 with height 1030 leaves a 60-high companion no room
    // below (1078 + 60) or above (-28), so it goes inside at 1002.
    py = c.y - kCompanionGap - ch;
    if (py < a.y) py = c.y + c.height - kCompanionGap - ch;
  }
  const double px = c.x + c.width - cw;
  return {keep_inside(px, a.x, a.width, cw), keep_inside(py, a.y, a.height, ch)};
}

TabPlace edge_tab_place(const LogicalRect& w, const LogicalRect& a) {
  TabPlace tab;
  // The comparison is strict, so a pin centred exactly on the work area goes to the right.
  tab.side = a.x + a.width / 2 > w.x + w.width / 2 ? ScreenSide::Left : ScreenSide::Right;
  tab.x = tab.side == ScreenSide::Left ? a.x : a.x + a.width - kTabWidth;
  tab.y = keep_inside(w.y + (w.height - kTabHeight) / 2, a.y, a.height, kTabHeight);
  return tab;
}

LogicalPoint tab_window_origin(const TabPlace& tab) {
  // The window's 8 spare pixels lie on the tab's inward side, keeping the tab flush with its
  // screen edge, and the same 8 lie above and below it.
  const double margin = kTabWindowWidth - kTabWidth;
  return {tab.side == ScreenSide::Left ? tab.x : tab.x - margin, tab.y - margin};
}

double clamp_scale(double scale) { return std::clamp(scale, kMinScale, kMaxScale); }

double zoom_by(double scale, double delta) {
  if (delta == 0 || std::isnan(delta)) return scale;
  const double steps = steps_of(delta);
  // From zoom 1, a delta of 3 gives 1.75 and a delta of -3 gives 0.7.
  return clamp_scale(delta > 0 ? scale + steps * 0.25 : scale - steps * 0.1);
}

double zoom_ceiling(double width, double height, double area) {
  const double content = width * height;
  // The negated comparisons also catch NaN.
  if (!(content > 0) || !(area > 0)) return std::numeric_limits<double>::infinity();
  // Covered area grows with the square of the zoom: 400 by 300 within 480000 gives 2. The result
  // is not passed through clamp_scale.
  return std::sqrt(area / content);
}

double fade_by(double opacity, double delta) {
  if (delta == 0 || std::isnan(delta)) return opacity;
  const double steps = steps_of(delta);
  return std::clamp(delta > 0 ? opacity + steps * 0.05 : opacity - steps * 0.05, kMinOpacity, kMaxOpacity);
}

LogicalSize fit_content_size(double width, double height) {
  LogicalSize size{320, 64};
  if (std::isfinite(height)) size.height = std::clamp(height, 64.0, 600.0);
  if (std::isfinite(width) && width > 0) size.width = std::min(width, kMaxContentExtent);
  return size;
}

RestorePlace restore_place(const ClosedPin& closed, const std::optional<LogicalRect>& work) {
  RestorePlace place;
  place.size = content_size(closed.width, closed.height, closed.scale, closed.rotate);
  // Only the corner of the old frame is used; the size is computed afresh.
  place.content = {closed.frame.x + kGlow, closed.frame.y + kGlow};
  if (!work) return place;
  place.content.x = keep_inside(place.content.x, work->x, work->width, place.size.width);
  place.content.y = keep_inside(place.content.y, work->y, work->height, place.size.height);
  // Runs after the clamping, so the tab's side and height follow the corrected position.
  if (closed.tuck_edge) {
    const LogicalRect window{place.content.x - kGlow, place.content.y - kGlow, place.size.width + kBand,
                             place.size.height + kBand};
    place.tab = edge_tab_place(window, *work);
  }
  return place;
}

std::optional<LogicalRect> work_area_holding(const std::vector<LogicalRect>& areas, LogicalPoint point,
                                             const std::optional<LogicalRect>& primary) {
  for (const LogicalRect& a : areas) {
    // Right and bottom edges are excluded, so a point on the border of two adjoining areas belongs
    // to just one.
    if (point.x >= a.x && point.y >= a.y && point.x < a.x + a.width && point.y < a.y + a.height) return a;
  }
  return primary;
}

}  // namespace tovenix::pins
