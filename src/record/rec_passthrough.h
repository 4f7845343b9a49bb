#pragma once
// Clicks through the capture overlay while a recording runs. The overlay covers the screen; wherever
// the user is not on the recording toolbar (or drawing inside the recorded area), clicks go to the
// desktop below. A thread samples the pointer every 16 ms and hands each sample to the main thread,
// which decides and switches the overlay's click-through only when the decision changes. While clicks
// pass, the window still keeps them over the toolbar and the drawn-on area, so a press that comes
// before the next sample goes where the pointer is.

#include <optional>
#include <vector>

#include "base/geometry.h"
#include "record/record_state.h"

namespace tovenix::core {
class App;
}

namespace tovenix::record {

struct PassPoint {
  double x = 0, y = 0;
};

// Where the overlay keeps clicks (relative to it): the toolbar's rectangles with a margin, and the
// recorded area while the user draws.
std::vector<StageRect> rec_pass_kept(const RecPassState& state);

// Whether clicks at `cursor` (relative to the overlay; none when it could not be read) pass through:
// outside what is kept, unless a drag is under way.
bool decide_rec_pass(const RecPassState& state, std::optional<PassPoint> cursor);

// What the page shows round and over the hole: the chrome, which takes clicks, and what only shows
// (the recording clock).
struct RecPassPieces {
  std::vector<StageRect> chrome;
  std::vector<StageRect> shown;
};

// Turns pass-through on (a hole given) with the page's pieces, starting the poll thread when none runs,
// and posts one immediate decision; otherwise posts turning it off, the window still shading round a
// hole given with `on` false (the finished recording's views).
void set_rec_passthrough(core::App& app, bool on, std::optional<StageRect> hole, RecPassPieces pieces, bool drawing,
                         bool dragging);

// The poll thread's body; ends on the first tick that finds pass-through off.
void run_rec_pass(core::App& app);

// Main thread: decides for the sample and applies the decision to the "capture" window.
void apply_rec_pass(core::App& app, std::optional<PassPoint> sample);

}  // namespace tovenix::record
