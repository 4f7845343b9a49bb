#pragma once
// The capture overlay: one borderless, transparent, keep-above window labelled "capture" that hosts the
// page's capture view, in a web process of its own. It is made and warmed up at start, then parked
// between captures with its page loaded and listening, so a capture finds the page ready; over the
// monitor when revealed, and made anew when a capture closes. Also the
// small window operations the modes share (click-through, the pointer in logical pixels, the overlay's
// origin, events to one window), declared with the capture's service.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/geometry.h"
#include "base/result.h"
#include "capture/capture_service.h"
#include "capture/capture_state.h"
#include "core/app.h"
#include "frontend/window_labels.h"

namespace tovenix::capture {

inline constexpr std::int32_t kOffScreen = -16000;

// The alpha of the shade the page lays over the screen outside the selection, in the platform's
// `kShadeInk`: the window paints the same beneath the page where the page leaves it to the window.
inline constexpr std::uint8_t kSelectionShadeAlpha = 0x38;

// The window's rectangle: the target in physical pixels (1280 x 800 at 0, 0 without one), grown to hold the span when there is
// one. Sums are taken in 64 bits and saturated.
DesktopRect overlay_rect(const std::optional<OverlayTarget>& target, const std::optional<OverlaySpan>& span);

// Starts the overlay's page, which the window is made without (the window's style): once the window
// is parked, or, for a window made while a capture needs it, once the frozen frame the window paints
// itself is on the screen, or at once when the window cannot paint it. Main thread.
void load_overlay_page(core::App& app);

// Creates the overlay if needed, then sizes, places and shows or hides it; placed off-screen, it loads
// its page. Main thread.
void show_capture_window(core::App& app, std::optional<OverlayTarget> target, OverlayMode mode);

// Shows `selection` (stage coordinates) clear in the frozen picture the overlay paints beneath its
// page, or shades all of it again (none): until the page has painted its own copy of the picture, the
// selection the user drags shows clear at once. Main thread.
void unshade_frozen_selection(core::App& app, std::optional<StageRect> selection);

// park_capture_window (declared with the service) parks the overlay between captures: without its
// last picture, without the keyboard (hiding hands it back to the window the user came from), then
// mapped again one pixel large, letting input through and as far off-screen as the window manager
// allows, and its page loaded there. Putting a mapped window on the screen takes a few milliseconds, mapping a hidden one over a
// hundred; and window managers keep part of a managed window on the screen wherever it is asked to
// go, so a full-size window parked off-screen would leave a corner of itself there.

// Makes the overlay anew after a capture closed: the window and its page go, and with them the web
// process that drew them, which keeps what a page composited (several hundred megabytes after a 4K
// capture on a machine that composites in software) for as long as it lives. A fresh window is made
// and parked at once, where its page loads in a fresh web process (`OverlayPage` hears when that page
// listens). Nothing happens while a capture is open. Main thread.
void renew_capture_window(core::App& app);

// Merges display changes that come in a burst. The first change of a burst passes at once; later ones
// within 120 ms of the last passed-on change are held back, and when a burst has held something back,
// one more change is passed on 120 ms after the last one passed, so a page that measured on the first
// change also sees the final layout.
class DisplayChangeGate {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kMergeWindow{120};

  enum class Verdict { PassOn, Merge };
  // A change at `now`. For Merge, the caller makes sure a trailing check runs at `trailing_due()`.
  Verdict on_change(Clock::time_point now);
  // The trailing check: whether a held-back change should be passed on now.
  bool take_trailing(Clock::time_point now);
  std::optional<Clock::time_point> trailing_due() const { return trailing_due_; }

 private:
  std::optional<Clock::time_point> last_passed_;
  std::optional<Clock::time_point> trailing_due_;
};

// Watches the display for changes and tells the overlay's page ("monitors-changed" with "display").
// Once, at start, on the main thread.
void watch_overlay_display_changes(core::App& app);

}  // namespace tovenix::capture
