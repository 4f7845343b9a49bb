/*
 * Reads the monitor layout, the DPI and the desktop's work area from an X server, and works out
 * what each monitor reports from them. The DPI comes from the resource text on the root window,
 * raised to a floor set by the toolkit's scale, and is stamped on every monitor of the list.
 * Monitors come from RandR, with the root window's size as the fallback. Nothing is cached between
 * calls, so each read reflects the server's state at that moment. The parsing and rectangle
 * arithmetic take plain values and need no display.
 */
#include "platform/linux/x11_monitors.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <string>
#include <vector>

#include "base/numeric.h"

namespace tovenix::platform::linux {
namespace {

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The root window's RESOURCE_MANAGER property, read from the server rather than from the copy Xlib
// took when the connection opened, so a changed DPI is seen without reconnecting.
std::string resource_text(::Display* display) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  std::string text;
  // The length is counted in 32-bit units, so up to 4 MiB of text is read and anything beyond that
  // is left out.
  if (XGetWindowProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, 0, 1 << 20, False, XA_STRING, &type,
                         &format, &count, &remaining, &data) == Success &&
      data && format == 8) {
    text.assign(reinterpret_cast<const char*>(data), count);
  }
  // Xlib may hand over a buffer even when its format is refused above, so it is freed on every
  // path.
  if (data) XFree(data);
  return text;
}

// Keeps a zero size from the server from producing an empty monitor.
std::int32_t at_least_one(int v) { return std::max(v, 1); }

}  // namespace

std::optional<double> parse_xft_dpi(std::string_view resources) {
  std::optional<double> found;
  while (!resources.empty()) {
    const std::size_t end = resources.find('\n');
    std::string_view line = trim_blanks(resources.substr(0, end));
    // The newline goes with its line. A last line without one empties the view, which ends the
    // loop.
    resources.remove_prefix(end == std::string_view::npos ? resources.size() : end + 1);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || trim_blanks(line.substr(0, colon)) != "Xft.dpi") continue;
    const std::string_view value = trim_blanks(line.substr(colon + 1));
    double dpi = 0;
    // The number has to fill the whole value: "144" counts, "144x" does not, and a bad line leaves
    // an earlier good one standing.
    auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), dpi);
    // A later line overrides an earlier one, as in the resource database itself.
    if (ec == std::errc() && ptr == value.data() + value.size() && std::isfinite(dpi)) found = dpi;
  }
  return found;
}

std::uint32_t effective_dpi(std::optional<double> resource_dpi, int toolkit_scale) {
  // With scale 2 the floor is 192: a resource of 144 reports 192, one of 220 stays 220.
  const std::uint32_t floor = 96u * static_cast<std::uint32_t>(std::clamp(toolkit_scale, 1, 16));
  if (!resource_dpi) return floor;
  return std::max<std::uint32_t>(floor, num::round_to<std::uint32_t>(*resource_dpi));
}

int toolkit_window_scale() {
  const char* text = std::getenv("GDK_SCALE");
  if (!text) return 1;
  int scale = 0;
  const std::string_view value(text);
  auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), scale);
  // "2x", "0" and an empty value all give 1; "40" is held to 16, the same upper limit
  // effective_dpi uses.
  return ec == std::errc() && ptr == value.data() + value.size() && scale >= 1 ? std::min(scale, 16) : 1;
}

MonitorList read_monitors(::Display* display) {
  const std::uint32_t dpi = effective_dpi(parse_xft_dpi(resource_text(display)), toolkit_window_scale());
  MonitorList list;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  // XRRGetMonitors needs RandR 1.5; an older server leaves the list empty and takes the fallback
  // below.
  if (XRRQueryExtension(display, &event_base, &error_base) && XRRQueryVersion(display, &major, &minor) &&
      (major > 1 || (major == 1 && minor >= 5))) {
    int count = 0;
    // True asks for active monitors only.
    if (XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count)) {
      for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& m = monitors[i];
        // Taken before the push, the list's size is the index this monitor is about to get.
        if (m.primary) list.primary = list.monitors.size();
        list.monitors.push_back(MonitorRecord{static_cast<std::uint64_t>(m.name), m.x, m.y, at_least_one(m.width),
                                              at_least_one(m.height), dpi});
      }
      XRRFreeMonitors(monitors);
    }
  }
  if (list.monitors.empty()) {
    const ScreenSize size = current_screen_size(display);
    list.monitors.push_back(MonitorRecord{0, 0, 0, at_least_one(size.width), at_least_one(size.height), dpi});
  }
  return list;
}

ScreenSize current_screen_size(::Display* display) {
  Window root = 0;
  int x = 0, y = 0;
  unsigned int width = 0, height = 0, border = 0, depth = 0;
  // A round trip to the server; Xlib's own record serves only if it fails.
  if (!XGetGeometry(display, DefaultRootWindow(display), &root, &x, &y, &width, &height, &border, &depth)) {
    const int screen = DefaultScreen(display);
    return ScreenSize{DisplayWidth(display, screen), DisplayHeight(display, screen)};
  }
  return ScreenSize{num::saturate_int<std::int32_t>(width), num::saturate_int<std::int32_t>(height)};
}

}  // namespace tovenix::platform::linux

namespace tovenix::platform::linux {
namespace {

// One CARDINAL list property of the root window; empty when absent.
std::vector<long> root_cardinals(::Display* display, const char* name) {
  std::vector<long> values;
  // True means the atom is only looked up: a name that no client has interned gives None, and the
  // property can't exist.
  const Atom atom = XInternAtom(display, name, True);
  if (atom == None) return values;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, DefaultRootWindow(display), atom, 0, 4096, False, XA_CARDINAL, &type, &format,
                         &count, &remaining, &data) == Success &&
      data && format == 32) {
    // Xlib hands 32-bit properties over as longs.
    const long* longs = reinterpret_cast<const long*>(data);
    // `count` is in items, not bytes, so it can be added to the long pointer directly.
    values.assign(longs, longs + count);
  }
  if (data) XFree(data);
  return values;
}

}  // namespace

std::optional<DesktopRect> read_desktop_work_area(::Display* display) {
  const std::vector<long> areas = root_cardinals(display, "_NET_WORKAREA");
  const std::vector<long> current = root_cardinals(display, "_NET_CURRENT_DESKTOP");
  // A missing or negative desktop number counts as the first desktop.
  const std::size_t desktop = current.empty() || current[0] < 0 ? 0 : static_cast<std::size_t>(current[0]);
  // Each desktop has four values: x, y, width, height. Desktop 2 sits at indexes 8 to 11, so at
  // least 12 values are needed.
  if (areas.size() < (desktop + 1) * 4) return std::nullopt;
  const long* a = &areas[desktop * 4];
  return DesktopRect{num::saturate_int<std::int32_t>(a[0]), num::saturate_int<std::int32_t>(a[1]),
                     num::saturate_int<std::int32_t>(a[2]), num::saturate_int<std::int32_t>(a[3])};
}

DesktopRect monitor_work_area(const DesktopRect& monitor, const std::optional<DesktopRect>& desktop) {
  if (!desktop) return monitor;
  // Edges are compared in 64 bits, as x plus width could overflow 32. A 1920x1080 monitor at
  // 1920,0 on a desktop area of 3840x1050 at 0,30 gives left 1920, top 30, right 3840, bottom
  // 1080: 1920x1050 at 1920,30.
  const std::int64_t left = std::max<std::int64_t>(monitor.x, desktop->x);
  const std::int64_t top = std::max<std::int64_t>(monitor.y, desktop->y);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{monitor.x} + monitor.width,
                                                    std::int64_t{desktop->x} + desktop->width);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{monitor.y} + monitor.height,
                                                     std::int64_t{desktop->y} + desktop->height);
  // Edges that merely touch count as no overlap, so the result never has an empty side unless the
  // monitor itself does.
  if (right <= left || bottom <= top) return monitor;
  return DesktopRect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                     static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top)};
}

}  // namespace tovenix::platform::linux
