#pragma once
// The scroll-hole pass-through: while a long capture runs, the capture overlay lets pointer input
// through to the window beneath whenever the pointer is inside the hole and not over the page's own
// controls (grown by 6 px, so a click near a button never reaches the page beneath by accident).

#include <optional>
#include <vector>

#include "base/geometry.h"
#include "core/app.h"

namespace tovenix::longcap {

inline constexpr double kChromeMargin = 6;

// Whether input at the stage point `p` passes through; none (no pointer sample) never passes.
bool scroll_passes(std::optional<std::pair<double, double>> p, const StageRect& hole,
                   const std::vector<StageRect>& chrome);

// Decides and applies the pass-through for one pointer sample (logical desktop coordinates). Main
// thread.
void apply_long_scroll_pass(core::App& app, std::optional<std::pair<double, double>> cursor);
// The same with a pointer sample taken now. Main thread.
void apply_long_scroll_pass_on_main(core::App& app);
// Automatic scrolling began: the overlay takes input again (a click on it stops the scrolling) and the
// state records that. Main thread.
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
