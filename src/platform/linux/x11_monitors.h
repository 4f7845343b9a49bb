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

// The DPI a monitor reports: the resource rounded, 96 when absent or below 96.
std::uint32_t effective_dpi(std::optional<double> resource_dpi);

struct MonitorList {
  std::vector<MonitorRecord> monitors;
  std::optional<std::size_t> primary;  // index into monitors
};

// Reads the monitors and the DPI afresh, so changes made while the program runs are seen. Without
// RandR monitors the whole screen counts as one monitor.
MonitorList read_monitors(_XDisplay* display);

}  // namespace tovenix::platform::linux
