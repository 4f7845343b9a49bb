#pragma once
// Monitors of an X screen (RandR monitors, each with its physical rectangle) and the effective DPI
// the desktop asks programs to use (the X resource Xft.dpi). X has one DPI for the whole screen, so
// every monitor carries the same value.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/display.h"

struct _XDisplay;

namespace tovenix::platform::linux {

// The value of Xft.dpi in a resource database text ("Xft.dpi:\t144"), when it holds a number.
std::optional<double> parse_xft_dpi(std::string_view resources);

// The DPI a monitor reports: the resource rounded, 96 when absent or below 96, and at least 96 times the
// toolkit's whole-number window scale (`GDK_SCALE`), which scales windows whatever the resource says.
std::uint32_t effective_dpi(std::optional<double> resource_dpi, int toolkit_scale = 1);

// The toolkit's whole-number window scale this program runs at: `GDK_SCALE` when it holds one, else 1.
int toolkit_window_scale();

struct MonitorList {
  std::vector<MonitorRecord> monitors;
  std::optional<std::size_t> primary;  // index into monitors
};

// Reads the monitors and the DPI afresh, so changes made while the program runs are seen. Without
// RandR monitors the whole screen counts as one monitor.
MonitorList read_monitors(_XDisplay* display);

// The work area the window manager publishes for the current desktop (_NET_WORKAREA): one rectangle
// for the whole screen; none when it publishes none.
std::optional<DesktopRect> read_desktop_work_area(_XDisplay* display);

// A monitor's work area from the desktop's: their overlap, or the whole monitor when there is no
// desktop work area or the two do not overlap (a stale value from before the monitors changed).
DesktopRect monitor_work_area(const DesktopRect& monitor, const std::optional<DesktopRect>& desktop);

struct ScreenSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const ScreenSize&) const = default;
};

// The root window's size as the server has it now. Xlib's own screen record keeps the size the
// connection started with unless the connection itself follows RandR's events, which the query
// connections do not.
ScreenSize current_screen_size(_XDisplay* display);

}  // namespace tovenix::platform::linux
