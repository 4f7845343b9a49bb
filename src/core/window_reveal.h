#pragma once
// Windows shown when their page has something to show. A web view that is mapped before its page has
// rendered shows an empty frame, and holds the keyboard, for as long as the page takes to load (seconds
// on a busy machine); a page that is told to show another document paints the previous one until it
// has read the new one. Such a window is shown once its page says, with the command `view_ready`, that
// what it should show is rendered; until then it is mapped unseen (none of its pixels reach the screen,
// and it takes no focus), so that its page renders as it would on the screen and the window shows
// painted the moment it is brought on: a page that is not mapped does not paint, and painted only after
// it was shown, it left the window empty for seconds more on a busy machine.
//
// Main thread only. The reveal book is kept per window label in the core's state.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace tovenix::core {

class App;

// A page that never reports (a script that failed) still gets its window shown after this long, as an
// empty window was shown before.
inline constexpr std::chrono::milliseconds kRevealFallback{10'000};

// Runs `show` now when the page of `label` has reported ready since it was last told to expect new
// content, and otherwise maps the window unseen and runs `show` once the page reports (or after the
// fallback). A newer call replaces a waiting one. `show` brings the window on (`bring_on_screen`).
void reveal_when_ready(App& app, std::string_view label, std::function<void()> show);

// The owner hid the window, or gave up on showing it: a waiting show is dropped.
void cancel_reveal(App& app, std::string_view label);

// The page of `label` is about to render other content (a new document): the next show waits for it.
void expect_new_content(App& app, std::string_view label);

// The page of `label` has rendered what it should show: a waiting show runs now.
void view_ready(App& app, std::string_view label);

// Whether a show of `label` waits for its page.
bool reveal_waiting(App& app, std::string_view label);

// Puts the window on the screen with all its pixels, with the keyboard focus or without it (a capture
// that covers the screen keeps the keyboard).
void bring_on_screen(App& app, std::string_view label, bool focus);

}  // namespace tovenix::core
