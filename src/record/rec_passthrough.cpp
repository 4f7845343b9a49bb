#include "record/rec_passthrough.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/thread.h"
#include "capture/capture_service.h"
#include "core/app.h"
#include "core/ops_fields.h"

namespace tovenix::record {

namespace {

constexpr std::chrono::milliseconds kPassTick{16};
// The toolbar keeps its clicks a little beyond its edges, so a click aimed at a button's rim is not lost
// to the desktop.
constexpr double kChromeMargin = 6;

StageRect grown(const StageRect& r, double margin) {
  return {r.x - margin, r.y - margin, r.width + 2 * margin, r.height + 2 * margin};
}

bool inside(const StageRect& r, PassPoint p) { return p.x >= r.x && p.y >= r.y && p.x < r.x + r.width && p.y < r.y + r.height; }

std::optional<PassPoint> sample_pointer(core::App& app) {
  auto point = capture::sample_cursor_position(app);
  if (!point) return std::nullopt;
  return PassPoint{point->x, point->y};
}

// Posts one decision to the main thread; at most one is in flight.
void post_decision(core::App& app) {
  RecordingState& state = app.data.record;
  if (state.rec_pass_pending.exchange(true)) return;
  std::optional<PassPoint> sample = sample_pointer(app);
  auto posted = app.platform.main_loop->post([&app, sample] {
    apply_rec_pass(app, sample);
    app.data.record.rec_pass_pending.store(false);
  });
  if (!posted) state.rec_pass_pending.store(false);
}

}  // namespace

std::vector<StageRect> rec_pass_kept(const RecPassState& state) {
  std::vector<StageRect> kept;
  for (const StageRect& rect : state.chrome.value_or(std::vector<StageRect>{})) kept.push_back(grown(rect, kChromeMargin));
  if (state.drawing) kept.push_back(state.hole);
  return kept;
}

bool decide_rec_pass(const RecPassState& state, std::optional<PassPoint> cursor) {
  if (!cursor || state.dragging) return false;
  const std::vector<StageRect> kept = rec_pass_kept(state);
  return std::none_of(kept.begin(), kept.end(), [&](const StageRect& rect) { return inside(rect, *cursor); });
}

void apply_rec_pass(core::App& app, std::optional<PassPoint> sample) {
  platform::WebviewShell* shell = app.platform.shell.get();
  if (!shell || !shell->has_window(capture::kCaptureLabel)) return;
  // The origin may ask the shell, so it is read before the leaf lock is taken.
  const std::optional<LogicalPoint> origin = capture::read_overlay_target(app);
  bool pass = false;
  std::size_t chrome = 0;
  RecPassState::Look look{.compositing = shell->compositing()};
  std::vector<StageRect> kept;
  bool changed = false;
  bool look_changed = false;
  {
    auto state = app.data.record.rec_pass.lock();
    if (!state->chrome) return;
    std::optional<PassPoint> cursor;
    if (sample) cursor = PassPoint{sample->x - (origin ? origin->x : 0), sample->y - (origin ? origin->y : 0)};
    pass = decide_rec_pass(*state, cursor);
    kept = rec_pass_kept(*state);
    // While the user draws, the pen needs the window over the recorded area.
    if (!state->drawing) look.screen_through = state->hole;
    look.region = state->hole;
    look.shown = *state->chrome;
    look.shown.insert(look.shown.end(), state->shown.begin(), state->shown.end());
    look_changed = state->last_look != look;
    if (look_changed) state->last_look = look;
    changed = state->last_applied != (pass ? 1 : 0);
    state->last_applied = pass ? 1 : 0;
    chrome = state->chrome->size();
  }
  // Again when a compositing manager came or went. Not on every sample: each asks the window system
  // where the window is, three round trips, sixty times a second for as long as the recording runs.
  if (look_changed) {
    capture::show_screen_through_overlay(app, look.screen_through, look.shown);
    capture::shade_round_overlay(app, look.region);
  }
  // What is kept changes only with a new state from the page, which sets the decision back to unknown:
  // an unchanged decision leaves the window as it is.
  if (!changed) return;
  core::write_ops_event("record-pass", core::OpsFields().flag("pass", pass).number("chrome", chrome));
  // The window keeps what the decision keeps, so a press that comes before the next sample (the pointer
  // moved onto the toolbar, or into the area to draw) still reaches it.
  capture::set_click_through_style(app, capture::kCaptureLabel, pass, kept);
}

void run_rec_pass(core::App& app) {
  RecordingState& state = app.data.record;
  for (;;) {
    std::this_thread::sleep_for(kPassTick);
    if (!state.rec_pass.lock()->chrome) {
      state.rec_pass_running.store(false);
      // A call that turned pass-through on again between the look and the flag found the flag still
      // set and started no thread: this one carries on for it. If a new thread did start, this one ends.
      if (!state.rec_pass.lock()->chrome || state.rec_pass_running.exchange(true)) return;
      continue;
    }
    post_decision(app);
  }
}

void set_rec_passthrough(core::App& app, bool on, std::optional<StageRect> hole, RecPassPieces pieces, bool drawing,
                         bool dragging) {
  RecordingState& state = app.data.record;
  if (!on || !hole) {
    // Turned off with a hole: the recording has finished, and the window keeps shading round it.
    const std::optional<StageRect> shaded = on ? std::nullopt : hole;
    (void)app.platform.main_loop->post([&app, shaded] {
      // Off first, so the poll thread ends and posts no decision that lets clicks through again.
      app.data.record.rec_pass.lock()->chrome.reset();
      capture::set_capture_passthrough(app, shaded);
    });
    return;
  }
  {
    auto pass = state.rec_pass.lock();
    *pass = RecPassState{std::move(pieces.chrome), *hole, std::move(pieces.shown), drawing, dragging, 2};
  }
  if (!state.rec_pass_running.exchange(true)) spawn_detached([&app] { run_rec_pass(app); });
  (void)app.platform.main_loop->post([&app] { apply_rec_pass(app, sample_pointer(app)); });
}

}  // namespace tovenix::record
