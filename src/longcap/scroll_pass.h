#pragma once
// The scroll-hole pass-through: while a long capture runs, the capture overlay lets pointer input
// through its hole to the window beneath, but not over the page's own controls (grown by 6 px, so a
// click near a button never reaches the page beneath by accident). The window's input region says so,
// and the display server decides each press by it; a pointer poll keeps the region and the look in
// place and the keyboard with the overlay.

#include <optional>
#include <vector>

#include "base/geometry.h"
#include "core/app.h"

namespace tovenix::longcap {

inline constexpr double kChromeMargin = 6;

// Whether input at the stage point `p` passes through: it lies in the hole and on none of the
// controls; none (no pointer sample) never passes.
bool scroll_passes(std::optional<std::pair<double, double>> p, const StageRect& hole,
                   const std::vector<StageRect>& chrome);

// Applies the pass-through (the hole's input region, and without a compositing manager the window's
// shape round it) and, for a pointer sample over the hole (logical desktop coordinates), gives the
// overlay back the keyboard that a click there gave the window beneath. Main thread.
void apply_long_scroll_pass(core::App& app, std::optional<std::pair<double, double>> cursor);
// The same with a pointer sample taken now. Main thread.
void apply_long_scroll_pass_on_main(core::App& app);
// Automatic scrolling began: the overlay takes input again (a click on it stops the scrolling) and the
// state records that, until the poll's next sample applies the pass-through again. Main thread.
void suspend_long_scroll_pass(core::App& app);
// Whether a left click at a logical desktop point stops automatic scrolling: it does unless it lands on
// the page's controls (grown by the same margin). Without an open capture, its overlay's origin or a
// scroll hole, every click does. Any thread: only the recorded overlay origin is read.
bool click_stops_auto_scroll(core::App& app, std::pair<double, double> point);
// Ends the pass-through: the state goes, and the overlay takes input again. Main thread.
void clear_long_scroll_on_main(core::App& app);

// Forgets the scroll pass-through and turns the overlay's auto-scroll switch off, when the long
// capture is reset. Any thread.
void drop_long_scroll(core::App& app);

}  // namespace tovenix::longcap
