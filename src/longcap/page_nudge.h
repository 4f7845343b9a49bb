#pragma once
// Page nudges: during a long capture the arrow keys scroll the window under the selection a little (three
// wheel notches), so the user can feed the stitcher from the keyboard.

#include <optional>
#include <string_view>
#include <utility>

#include "core/app.h"
#include "longcap/long_session.h"

namespace tovenix::longcap {

inline constexpr int kNudgeNotches = 3;
inline constexpr std::string_view kAreaNotReadyText = "The long screenshot area is not ready.";

// The wheel notches (dx, dy; positive toward the start of the content) of an arrow key on the capture's
// axis; none for any other key.
std::optional<std::pair<int, int>> nudge_amount(bool vertical, std::string_view key);

// The centre of the long-capture hole on the desktop (logical pixels): from the stitch state, else from
// the scroll-hole state and the overlay's origin; none without either. Main thread.
std::optional<std::pair<double, double>> scroll_target_point(core::App& app, LongSession& session);

// Turns the wheel over the window under the point (the capture overlay lets it through meanwhile) and
// brings the overlay's pass-through back in line with the pointer. The error is the text for the page.
// Main thread.
Status scroll_window_under_point(core::App& app, std::pair<double, double> point, int dx, int dy);

// Turns the wheel for one nudge over the hole's centre; a failure is logged and drops the nudges waiting
// behind it. Main thread.
Status send_nudge(core::App& app, LongSession& session, std::pair<int, int> amount);

// The command `nudge_long_page`: the nudge goes at once, or waits its turn (`NudgePacer`).
Status nudge_long_page(core::App& app, LongSession& session, bool vertical, std::string_view key);

}  // namespace tovenix::longcap
