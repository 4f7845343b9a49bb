#pragma once
// The geometry rules of pins and their companion windows, as plain functions of numbers. A pin window
// is its content plus a 12-pixel band on every side, in which the view draws the glow; logical pixels
// become physical ones by the window's scale factor, rounded half away from zero and kept within what
// the window system accepts.

#include <cstdint>
#include <optional>
#include <vector>

#include "pins/pin_state.h"

namespace tovenix::pins {

inline constexpr double kGlow = 12.0;
inline constexpr double kBand = 2 * kGlow;
// A pin's content at zoom 1 never asks for more than the window system can show.
inline constexpr double kMaxContentExtent = 32767.0 - kBand;

struct LogicalSize {
  double width = 0, height = 0;
  bool operator==(const LogicalSize&) const = default;
};
struct PhysicalSize {
  std::int32_t width = 1, height = 1;
  bool operator==(const PhysicalSize&) const = default;
};

// A scale factor that is not a finite number above 0 counts as 1.
double sanitize_scale(double scale);

// max(1, width x scale) by max(1, height x scale), the two trading places at 90 and 270 degrees.
LogicalSize content_size(double width, double height, double scale, std::uint16_t rotate);
LogicalSize window_size(double width, double height, double scale, std::uint16_t rotate);

DesktopPoint to_physical(LogicalPoint point, double scale);
PhysicalSize to_physical(LogicalSize size, double scale);

// The top-left corner of a box of the given size beside the pointer (12 pixels right of and below it,
// else left of or above it), inside the work area.
LogicalPoint place_near_cursor(const PinPlacement& placement, double width, double height);

// The pin window rectangle: the record's frame, else the size rule at the placement's point (or at
// (200, 200) without placement).
LogicalRect pin_window_rect(const PinRecord& pin);

// The window rectangle inset by the band, at least 1 by 1.
LogicalRect content_rect(const LogicalRect& window);

// A companion's nominal box below the content (else above, else inside along its bottom edge), right
// edges lined up, kept in the work area.
LogicalPoint place_companion(const LogicalRect& content, double width, double height, const LogicalRect& work);

// Where an edge tab goes for a pin window on a work area: the nearer side, level with the pin's middle.
struct TabPlace {
  ScreenSide side = ScreenSide::Right;
  double x = 0, y = 0;  // the tab's top-left corner
};
inline constexpr double kTabWidth = 52, kTabHeight = 88;
inline constexpr double kTabWindowWidth = 60, kTabWindowHeight = 104;
TabPlace edge_tab_place(const LogicalRect& pin_window, const LogicalRect& work);
// The tab window's outer corner for a tab place.
LogicalPoint tab_window_origin(const TabPlace& tab);

// The zoom and opacity steps: |delta| limited to 1..4 steps, +0.25 / -0.1 of zoom within 0.05..10,
// +-0.05 of opacity within 0.1..1. A delta of 0 changes nothing.
double zoom_by(double scale, double delta);
// The largest zoom at which content of the given size (at zoom 1) covers at most `area` square
// logical pixels; unbounded for an empty area or content.
double zoom_ceiling(double width, double height, double area);
double fade_by(double opacity, double delta);
double clamp_scale(double scale);

// The size a text card asks for: a finite height within 64..600 (else 64), a finite width above 0 up to
// what a window can hold (else 320).
LogicalSize fit_content_size(double width, double height);

// A restored pin's place: its content position and size, clamped into the work area, and the tab of
// a tucked pin.
struct RestorePlace {
  LogicalPoint content;
  LogicalSize size;
  std::optional<TabPlace> tab;
};
// `work` is the work area of the monitor chosen for the pin's centre (none: unclamped and untucked).
RestorePlace restore_place(const ClosedPin& closed, const std::optional<LogicalRect>& work);
// The first work area that holds `point` (left and top edges included), else the primary's.
std::optional<LogicalRect> work_area_holding(const std::vector<LogicalRect>& areas, LogicalPoint point,
                                             const std::optional<LogicalRect>& primary);

}  // namespace tovenix::pins
