#pragma once
// What the core and the other subsystems ask of long capture. `App::longcap` holds one; this base class
// is the absent subsystem, and long capture's install() puts its own in its place. To add an entry: a
// virtual here whose body is the absent behaviour, an override in the subsystem.

#include <optional>

#include "base/rgba_image.h"
#include "core/unavailable.h"

namespace tovenix::longcap {

class LongCaptureService {
 public:
  virtual ~LongCaptureService() = default;

  // False for the absent subsystem: `set_long_scroll` then answers that it is not available.
  virtual bool built() const { return false; }

  // Main-thread jobs of the scroll-hole pass-through (longcap/longcap_state.h). `apply` lets clicks
  // through the "capture" window's hole, not over the chrome, recording what it applied in the state,
  // and samples the pointer to keep the keyboard with the window while the pointer is over the hole;
  // `clear` makes the state absent under the "long scroll" lock, makes the window catch clicks again
  // and restores its tool-window style.
  virtual void apply_scroll_pass_on_main() { core::note_missing_service("apply_long_scroll_pass_on_main"); }
  virtual void clear_scroll_pass_on_main() { core::note_missing_service("clear_long_scroll_pass_on_main"); }

  // Ends the stitching and hands out the stitched picture, when something was stitched: copy, save,
  // pin and text recognition take it in place of the selection. Any thread.
  virtual std::optional<RgbaImage> take_picture() { return std::nullopt; }
  // Stops and discards the long capture: its stitching, its scroll pass-through and the overlay's
  // auto-scroll switch (a capture starts or ends). Any thread.
  virtual void reset() {}
  // Returns when no long-capture thread runs and no scroll pass-through decision is pending, or after
  // 2.5 s; at once on the main thread, which those threads may be waiting for. Any thread.
  virtual void wait_until_idle() {}
  // Whether the long-edit window holds the capture's picture: the capture's own clipboard copy then
  // stops following changes. Any thread.
  virtual bool long_edit_open() const { return false; }
  // Closes the long-edit window, which a new capture replaces. Main thread.
  virtual void close_long_edit_for_capture() {}
};

}  // namespace tovenix::longcap
