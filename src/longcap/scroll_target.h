#pragma once
// The window under the long-capture selection and what scrolls it. Automatic scrolling locks one
// target per run: the deepest element on the path down to the selection's centre that has scroll bars
// of its own (read and moved through the desktop's accessibility service), or, for an application
// that shows none, the wheel turned over that point. Bars that stop answering in time (a loaded
// desktop) hand the run over to the wheel as well.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/app.h"
#include "platform/window_list.h"

namespace tovenix::longcap {

inline constexpr const char* kNoDisplayText = "No display is available for scrolling.";
inline constexpr const char* kNoTargetText = "No window under the selection can be scrolled. Kept what is stitched so far.";
inline constexpr const char* kTargetGoneText = "The window under the selection is gone. Kept what is stitched so far.";
inline constexpr const char* kUnreadableText = "Could not read this window for automatic scrolling. Kept what is stitched so far.";
inline constexpr const char* kUnsupportedText = "This window does not support automatic scrolling. Kept what is stitched so far.";

// One scroll step as the log tells it: the position before and after in percent of the scrollable
// range, the visible share of the content in percent, and whether the view moved. The wheel knows no
// positions: -1 before and after, 0 for the view.
struct ScrollStepReport {
  double before = -1, after = -1, view = 0;
  bool moved = false;
};

// A locked scroll target for one run of automatic scrolling. Used on that run's thread.
class ScrollMover {
 public:
  virtual ~ScrollMover() = default;
  // Scrolls toward the end of the content by `fraction` of the visible page, or of the grabbed
  // selection's length along the axis (`grabbed`, logical pixels) when that is shorter; the error is
  // the message that ends automatic scrolling.
  virtual std::expected<ScrollStepReport, std::string> step(bool vertical, double fraction, double grabbed) = 0;
  // "element" or "wheel".
  virtual std::string_view way() const = 0;
};

// Told `true` before the program turns the wheel over the target itself and `false` once it has, so
// that the wheel it turned is not taken for the user's.
using OwnWheel = std::function<void(bool turning)>;

struct ScrollLock {
  std::unique_ptr<ScrollMover> mover;
  std::uint64_t window = 0;
  std::uint32_t pid = 0;
};

// Physical pixels per logical pixel on the monitor holding the point (else the nearest); 1 without one.
double monitor_scale(core::App& app, std::pair<double, double> point);
// A logical desktop point in physical pixels of the monitor holding it (else the nearest); none
// without any monitor.
std::optional<platform::ScreenPoint> physical_point(core::App& app, std::pair<double, double> point);

// The topmost window (of those a user sees; never our own) whose frame holds the physical point.
std::optional<platform::DesktopWindow> window_under_point(core::App& app, platform::ScreenPoint at);

// The pointer in physical pixels as a JSON array, or null.
std::string cursor_json(core::App& app);

// Turns the wheel over a physical point for the window there (a handle of the window list), with the
// overlay letting input through meanwhile; it takes input again afterwards. Any thread but the main
// one waits for the main thread.
Status turn_wheel_through_overlay(core::App& app, std::uint64_t window, platform::ScreenPoint at, int notches, bool vertical);

// Locks the target under the centre (logical desktop pixels); writes "auto-lock" or "auto-lock-failed".
// The error is the message that ends automatic scrolling.
std::expected<ScrollLock, std::string> lock_scroll_target(core::App& app, std::pair<double, double> centre,
                                                          OwnWheel own_wheel);

// Whether the locked window is still on the desktop with the same process.
bool target_alive(core::App& app, const ScrollLock& lock);

}  // namespace tovenix::longcap
