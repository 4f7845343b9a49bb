#pragma once
// Monitors, their scale, the pointer position, and reading screen pixels.
//
// Every position and size here is in physical pixels of the desktop. Pixels are delivered as RGBA
// bytes (red first, alpha always 255), rows from the top with no padding. What to do when a way of
// reading the screen is missing (falling back, the texts the user sees, the log lines) is decided
// above this service: it only reports what happened, step by step.

#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "base/result.h"
#include "platform/shaded_canvas.h"

namespace tovenix::platform {

// One monitor as the grab code sees it.
struct MonitorRecord {
  std::uint64_t handle = 0;  // the system's name for the monitor; stable while it stays connected
  std::int32_t left = 0;     // desktop position of the top-left corner
  std::int32_t top = 0;
  std::int32_t width = 1;   // at least 1
  std::int32_t height = 1;  // at least 1
  std::uint32_t dpi = 96;   // effective DPI, at least 96

  // Physical pixels per logical unit; never below 1.
  double scale() const { return (dpi < 96 ? 96 : dpi) / 96.0; }
  bool operator==(const MonitorRecord&) const = default;
};

struct ScreenPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

// The monitor that holds `point`, else the one whose rectangle lies nearest to it (the first of equal
// distances). None only for an empty list.
inline std::optional<MonitorRecord> nearest_monitor(const std::vector<MonitorRecord>& monitors, ScreenPoint point) {
  std::optional<MonitorRecord> best;
  std::int64_t best_distance = std::numeric_limits<std::int64_t>::max();
  for (const MonitorRecord& m : monitors) {
    auto gap = [](std::int64_t v, std::int64_t lo, std::int64_t size) -> std::int64_t {
      if (v < lo) return lo - v;
      if (v >= lo + size) return v - (lo + size - 1);
      return 0;
    };
    const std::int64_t dx = gap(point.x, m.left, m.width);
    const std::int64_t dy = gap(point.y, m.top, m.height);
    const std::int64_t distance = dx * dx + dy * dy;
    if (distance < best_distance) {
      best_distance = distance;
      best = m;
    }
  }
  return best;
}

// The two ways a backend reads the screen: its fast primary way, and a plain, slow way that works
// wherever the display works at all.
enum class SourceKind { Primary, LastResort };

// A failed step of opening a source.
struct StepFailure {
  // The area that failed ("X display", "Screen capture"), for the text built from it.
  std::string where;
  std::string step;
  // The system's failure code, when it gave one.
  std::optional<std::uint32_t> code;
  // A complete sentence for the user that replaces the text built from the fields above; such a
  // failure writes no step line to the log.
  std::optional<std::string> text;
  // The system lacks this way of reading the screen (an extension or facility is missing, or cannot
  // be reached from this connection); the other way may still work.
  bool unsupported = false;
};

enum class FrameRead { NoNewFrame, Picture };

// An open, continuous reading of one monitor. A source is used by one thread at a time.
class ScreenSource {
 public:
  virtual ~ScreenSource() = default;

  // The monitor's size when the source was opened.
  virtual std::uint32_t width() const = 0;
  virtual std::uint32_t height() const = 0;

  // Reads `rect` (inside the monitor) into `rgba`, which is resized to rect.width * rect.height * 4
  // bytes and keeps its capacity from one read to the next. NoNewFrame, with `rgba` untouched, when
  // nothing inside the rectangle has changed since the last read of the same rectangle. The source
  // stays open after an error.
  virtual Result<FrameRead> read(const FrameRect& rect, std::vector<std::uint8_t>& rgba) = 0;
  // As `read`, and a picture read goes into `canvas` as well, shaded (`ShadedCanvas`), when the canvas
  // has the rectangle's size: true in `shaded` then. A source that converts the server's rows anyway
  // writes both in one pass; this one shades the picture it read.
  virtual Result<FrameRead> read_shaded(const FrameRect& rect, std::vector<std::uint8_t>& rgba,
                                        const ShadedCanvas& canvas, bool& shaded) {
    shaded = false;
    auto frame = read(rect, rgba);
    if (!frame || *frame != FrameRead::Picture || canvas.width != rect.width || canvas.height != rect.height) return frame;
    shade_rgba_rows(rgba.data(), rect.width, 0, rect.height, canvas);
    shaded = true;
    return frame;
  }
};

// What the page is told about grabbing on this system.
struct CaptureCaps {
  // Whether the overlay window is left out of screen grabs.
  bool excludes_overlay = false;
  // How the continuous source reads the screen, for the page's diagnostics ("xshm": copies of the whole
  // output, the overlay included).
  std::string continuous_backend;
  // A description of the system and backend, four JSON members without braces.
  std::string capability;
};

// What a capture or a recording says when it fails because the system shows a screen that cannot be
// read (a lock screen that keeps its pixels from other programs).
inline constexpr std::string_view kSecureDesktopText = "The screen is locked and cannot be read.";

class Display {
 public:
  virtual ~Display() = default;

  // Every monitor, in the system's order; empty when none can be read.
  virtual std::vector<MonitorRecord> monitors() = 0;
  // The monitor the system calls primary, else the first one.
  virtual std::optional<MonitorRecord> primary_monitor() = 0;
  virtual std::optional<ScreenPoint> pointer_position() = 0;
  // The monitor under the pointer, or the nearest one when the pointer lies between monitors.
  virtual std::optional<MonitorRecord> monitor_under_pointer() = 0;
  // The part of `monitor` that windows may use: the monitor less the panels and docks the desktop
  // reserves. The whole monitor when the desktop reserves nothing or says nothing.
  virtual DesktopRect work_area(const MonitorRecord& monitor) = 0;

  // Whether the system shows a secure desktop that cannot be grabbed (a lock or elevation screen); a
  // grab or a recording then fails with kSecureDesktopText. X11 has none, so its backend never says so.
  virtual bool secure_desktop_shown() = 0;

  // Opens a continuous source for `monitor`.
  virtual std::expected<std::unique_ptr<ScreenSource>, StepFailure> open_source(const MonitorRecord& monitor,
                                                                                SourceKind kind) = 0;
  // One grab of the whole monitor the last-resort way, without keeping anything open.
  virtual Result<std::vector<std::uint8_t>> grab_once(const MonitorRecord& monitor) = 0;
  // What the last-resort way is called in texts and, lower-cased, in log lines ("XGetImage").
  virtual std::string last_resort_name() = 0;

  virtual CaptureCaps capture_caps() = 0;

  // Called on the main thread after the monitors or the size of the screen have changed, with the
  // screen's new width and height. One system change may bring more than one call.
  using DisplayChangeHandler = std::function<void(std::int32_t width, std::int32_t height)>;
  // Starts telling `handler` about display changes; a later call replaces the handler. Call on the
  // main thread. Fails when changes cannot be watched (no display); no call then ever comes.
  virtual Status watch_display_changes(DisplayChangeHandler handler) = 0;
};

}  // namespace tovenix::platform
