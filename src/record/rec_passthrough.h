#pragma once
// Clicks through the capture overlay while a recording runs. The overlay covers the screen; wherever
// the user is not on the recording toolbar (or drawing inside the recorded area), clicks go to the
// desktop below. A thread samples the pointer every 16 ms and hands each sample to the main thread,
// which decides and switches the overlay's click-through only when the decision changes.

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

// Whether clicks at `cursor` (relative to the overlay; none when it could not be read) pass through.
bool decide_rec_pass(const RecPassState& state, std::optional<PassPoint> cursor);

// Turns pass-through on (a hole given) with the page's chrome rectangles, starting the poll thread when
// none runs, and posts one immediate decision; otherwise posts turning it off.
void set_rec_passthrough(core::App& app, bool on, std::optional<StageRect> hole, std::vector<StageRect> chrome,
                         bool drawing, bool dragging);

// The poll thread's body; ends on the first tick that finds pass-through off.
void run_rec_pass(core::App& app);

// Main thread: decides for the sample and applies the decision to the "capture" window.
void apply_rec_pass(core::App& app, std::optional<PassPoint> sample);

}  // namespace tovenix::record
