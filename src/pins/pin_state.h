#pragma once
// Plain data the pins subsystem keeps: the records of open pins and of the last closed one with the
// flags and counters around them, which the managed state holds, and the pins' own running values (the
// companion table, the drag in progress, the watcher flag), which the pins subsystem holds. No logic.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <vector>

#include "base/geometry.h"
#include "base/change_signal.h"
#include "base/lock.h"
#include "base/rgba_image.h"
#include "pins/edge_rest.h"
#include "pins/kept_picture.h"

namespace tovenix::pins {

// A picture pin. Its picture is held once, by the pin's window, which paints it (see pin_backdrop.h):
// the pin's PNG is made from it when asked for, and a closing pin's restore record takes it back. The
// window keeps it premultiplied, which gives an opaque pixel back exactly but a translucent one only as
// near as 8 bits allow (a channel of 200 at alpha 16 comes back as 207, a clear pixel loses its colour):
// a picture with any pixel below alpha 255 keeps its PNG here as well, and that is the pin's picture.
struct PinPicture {
  std::shared_ptr<const std::string> png;  // only for a translucent picture
};
// A text pin's UTF-8 text, 1 to 4000 bytes.
struct PinText {
  std::string text;
};
using PinContent = std::variant<PinPicture, PinText>;

// Where the pointer and its monitor's work area were when a pin was made from the clipboard; logical
// pixels (physical divided by the monitor's scale factor).
struct PinPlacement {
  double cursorX = 0, cursorY = 0;
  double scale = 1;
  double workX = 0, workY = 0, workWidth = 0, workHeight = 0;
};

// The pin window's outer position and inner size as the window last reported them, logical pixels.
using PinFrame = LogicalRect;

enum class ScreenSide { Left, Right };

// One open pin.
struct PinRecord {
  PinContent content;
  std::optional<PinPlacement> placement;
  std::optional<double> saved_opacity;  // the opacity to return to when click-through ends
  std::optional<PinFrame> frame;
  std::string label;  // "pin-" and the pin's number
  double width = 0;   // content size at zoom 1, logical pixels
  double height = 0;
  double scale = 1;
  double opacity = 1;
  std::uint16_t rotate = 0;  // 0, 90, 180 or 270
  bool flipX = false;
  bool flipY = false;
  bool clickThrough = false;
  std::optional<ScreenSide> tuck_edge;
};

// The last closed pin, kept for the restore action.
struct ClosedPin {
  PinContent content;
  std::shared_ptr<KeptPicture> picture;  // a picture pin's, taken back from its window
  double width = 0, height = 0, scale = 1, opacity = 1;
  PinFrame frame;
  double window_scale = 1;
  std::uint16_t rotate = 0;
  bool flipX = false, flipY = false;
  std::optional<ScreenSide> tuck_edge;
};

// The pins subsystem's part of the managed state.
struct PinsState {
  Locked<std::vector<PinRecord>> pins{"pins", {}};
  // Pin-window operations under way; a capture waits for them (at most 2 s) before it grabs, so a pin
  // being placed does not end up in the picture.
  RunningCount pin_ops_in_flight;
  std::atomic<std::uint64_t> next_pin_id{1};
  Locked<std::optional<ClosedPin>> restore{"restore", std::nullopt};
  std::atomic<std::uint64_t> close_all_pending{0};
  std::atomic<bool> pins_hidden{false};
};

// ---- the pins subsystem's own values, held by the subsystem ----

using SteadyTime = std::chrono::steady_clock::time_point;

enum class PassThrough { Unset, Off, On };

// One companion window (tip card or handle) as the edge tick last drove it.
struct CompanionSlot {
  struct Point {
    double x = 0, y = 0;
  };
  // The window the slot drives, once made: its pin's own ("tips-N" beside "pin-N"), or a tip card
  // another pin handed on (see the edge watcher).
  std::string window;
  std::optional<Point> placed;
  bool shown = false;
  bool conflict = false;
  PassThrough pass_through = PassThrough::Unset;
  // Not shown, the window leaves no pixel on the screen (see the edge watcher's `conceal`): how it was
  // put away, and until then the moment it goes, once its page has faded the companion out.
  enum class Concealed { No, Invisible, Hidden };
  Concealed concealed = Concealed::No;
  std::optional<SteadyTime> conceal_at;
};

struct CompanionEntry {
  std::optional<LogicalRect> last_frame;
  CompanionSlot tips;
  CompanionSlot handle;
  std::optional<SteadyTime> hold_deadline;
  bool held = false;
};

// The pin being moved with the pointer: physical pointer and window positions when the drag began.
struct PinDragState {
  std::string label;
  double cursor_start_x = 0, cursor_start_y = 0;
  std::int32_t window_start_x = 0, window_start_y = 0;
};

struct PinsRuntime {
  Locked<std::map<std::string, CompanionEntry, std::less<>>> companion{"companion", {}};
  Locked<std::optional<PinDragState>> drag{"pin drag", std::nullopt};
  std::atomic<std::uint64_t> drag_generation{0};
  std::atomic<bool> edge_watcher_running{false};
  // The close-all window waits, invisible, for its key (see the pins' lifecycle). Main thread.
  std::atomic<bool> close_all_parked{false};
  // Stands in for the edge tick while it has nothing to do (see the edge watcher).
  EdgeRest edge_rest;
};

}  // namespace tovenix::pins
