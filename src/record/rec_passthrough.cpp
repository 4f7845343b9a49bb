#include "record/rec_passthrough.h"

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

bool inside(const StageRect& r, PassPoint p, double margin) {
  return p.x >= r.x - margin && p.y >= r.y - margin && p.x < r.x + r.width + margin && p.y < r.y + r.height + margin;
}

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

bool decide_rec_pass(const RecPassState& state, std::optional<PassPoint> cursor) {
  if (!cursor || state.dragging) return false;
  for (const StageRect& rect : state.chrome.value_or(std::vector<StageRect>{})) {
    if (inside(rect, *cursor, kChromeMargin)) return false;
  }
  return !(state.drawing && inside(state.hole, *cursor, 0));
}

void apply_rec_pass(core::App& app, std::optional<PassPoint> sample) {
  platform::WebviewShell* shell = app.platform.shell.get();
  if (!shell || !shell->has_window(capture::kCaptureLabel)) return;
  // The origin may ask the shell, so it is read before the leaf lock is taken.
  const std::optional<capture::LogicalPoint> origin = capture::read_overlay_target(app);
  bool pass = false;
  std::size_t chrome = 0;
  std::optional<StageRect> screen_through;
  bool changed = false;
  {
    auto state = app.data.record.rec_pass.lock();
    if (!state->chrome) return;
    std::optional<PassPoint> cursor;
    if (sample) cursor = PassPoint{sample->x - (origin ? origin->x : 0), sample->y - (origin ? origin->y : 0)};
    pass = decide_rec_pass(*state, cursor);
    // While the user draws, the pen needs the window over the recorded area.
    if (!state->drawing) screen_through = state->hole;
    changed = state->last_applied != (pass ? 1 : 0);
    state->last_applied = pass ? 1 : 0;
    chrome = state->chrome->size();
  }
  // Every sample, so that a compositing manager that comes or goes is followed.
  capture::show_screen_through_overlay(app, screen_through);
  if (!changed) return;
  core::write_ops_event("record-pass", core::OpsFields().flag("pass", pass).number("chrome", chrome));
  capture::set_click_through_style(app, capture::kCaptureLabel, pass);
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

void set_rec_passthrough(core::App& app, bool on, std::optional<StageRect> hole, std::vector<StageRect> chrome,
                         bool drawing, bool dragging) {
  RecordingState& state = app.data.record;
  if (!on || !hole) {
    (void)app.platform.main_loop->post([&app] { capture::set_capture_passthrough(app); });
    return;
  }
  {
    auto pass = state.rec_pass.lock();
    *pass = RecPassState{std::move(chrome), *hole, drawing, dragging, 2};
  }
  if (!state.rec_pass_running.exchange(true)) spawn_detached([&app] { run_rec_pass(app); });
  (void)app.platform.main_loop->post([&app] { apply_rec_pass(app, sample_pointer(app)); });
}

}  // namespace tovenix::record
