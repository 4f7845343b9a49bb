#pragma once
// What pins read of the screen: scale factors, work areas and the pointer, in logical pixels. A scale
// factor comes from the display service's monitor (its effective DPI), so fractional scales such as
// 1.25 and 1.5 are kept exactly.
//
// Window queries ask the web-view shell and so run on the main thread only; the others may run on any
// thread.

#include <optional>
#include <string_view>
#include <vector>

#include "pins/pin_geometry.h"
#include "platform/platform.h"

namespace tovenix::pins {

// The scale of the monitor holding the window's centre (the nearest monitor when none holds it).
std::optional<double> window_scale(platform::Platform& platform, std::string_view label);

// The outer position and inner size of a window, physical pixels; none when it does not exist.
std::optional<DesktopRect> window_rect(platform::Platform& platform, std::string_view label);

// The work area of the monitor holding the window's centre, else of the primary monitor, logical.
std::optional<LogicalRect> pin_work_area(platform::Platform& platform, std::string_view label);

// The scale and logical work area of the monitor a pin window stands on, found from the window's
// rectangle as the pin's record holds it (logical pixels): the monitor whose own logical rectangle holds
// the window's centre, else the nearest one. No window is asked, so this is cheap enough for every pin
// on every edge tick; none only when no monitor can be read.
struct PinScreen {
  double scale = 1;
  LogicalRect work;
};
std::optional<PinScreen> screen_of_window(platform::Platform& platform, const LogicalRect& window);

// The pointer in logical desktop pixels (divided by the scale of the monitor under it).
std::optional<LogicalPoint> sample_cursor_position(platform::Platform& platform);
// A pointer place the system told, in logical desktop pixels likewise; asks nothing of the pointer.
LogicalPoint logical_pointer(platform::Platform& platform, platform::ScreenPoint point);

// The pointer and its monitor's work area, for a pin made beside the pointer.
std::optional<PinPlacement> placement_at_pointer(platform::Platform& platform);

// Every monitor's logical work area in the system's order, and the primary one's.
struct WorkAreas {
  std::vector<LogicalRect> areas;
  std::optional<LogicalRect> primary;
};
WorkAreas work_areas(platform::Platform& platform);

// The area of all monitors together in square logical pixels; 0 when none can be read.
double desktop_area(platform::Platform& platform);

}  // namespace tovenix::pins
