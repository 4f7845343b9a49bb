#include "longcap/scroll_pass.h"

#include "capture/capture_service.h"
#include "longcap/overlay_events.h"
#include "longcap/longcap_state.h"

namespace tovenix::longcap {

bool scroll_passes(std::optional<std::pair<double, double>> p, const StageRect& hole,
                   const std::vector<StageRect>& chrome) {
  if (!p) return false;
  const auto [x, y] = *p;
  const bool in_hole = hole.x <= x && x < hole.x + hole.width && hole.y <= y && y < hole.y + hole.height;
  if (!in_hole) return false;
  for (const StageRect& box : chrome) {
    const bool on_box = box.x - kChromeMargin <= x && x < box.x + box.width + kChromeMargin && box.y - kChromeMargin <= y &&
                        y < box.y + box.height + kChromeMargin;
    if (on_box) return false;
  }
  return true;
}

namespace {

// The overlay keeps the keyboard while its hole lets clicks through: a click there gives the page
// beneath the focus, and Escape and the arrow keys must still reach the capture.
void keep_overlay_keyboard(platform::WebviewShell& shell) {
  const std::optional<platform::WindowState> state = shell.window_state(capture::kCaptureLabel);
  if (state && !state->focused) (void)shell.give_keyboard_focus(capture::kCaptureLabel);
}

}  // namespace

void apply_long_scroll_pass(core::App& app, std::optional<std::pair<double, double>> cursor) {
  platform::WebviewShell* shell = app.platform.shell.get();
  if (!shell || !shell->has_window(capture::kCaptureLabel)) return;
  bool pass = false;
  bool changed = false;
  StageRect hole;
  {
    auto state = app.data.longcap.scroll.pass.lock();
    if (!state->has_value()) return;
    const std::optional<LogicalPoint> origin = capture::read_overlay_target(app);
    std::optional<std::pair<double, double>> p;
    if (cursor) p = std::pair{cursor->first - (origin ? origin->x : 0), cursor->second - (origin ? origin->y : 0)};
    pass = scroll_passes(p, (*state)->hole, (*state)->chrome);
    hole = (*state)->hole;
    const auto through = pass ? LongScrollPass::Through::On : LongScrollPass::Through::Off;
    changed = (*state)->through != through;
    (*state)->through = through;
  }
  // Every sample, so that a compositing manager that comes or goes is followed.
  capture::show_screen_through_overlay(app, hole);
  if (changed) capture::set_click_through_style(app, capture::kCaptureLabel, pass);
  if (pass) keep_overlay_keyboard(*shell);
}

void apply_long_scroll_pass_on_main(core::App& app) {
  std::optional<std::pair<double, double>> cursor;
  if (auto p = capture::sample_cursor_position(app)) cursor = std::pair{p->x, p->y};
  apply_long_scroll_pass(app, cursor);
}

void suspend_long_scroll_pass(core::App& app) {
  capture::set_click_through_style(app, capture::kCaptureLabel, false);
  auto state = app.data.longcap.scroll.pass.lock();
  if (state->has_value()) (*state)->through = LongScrollPass::Through::Off;
}

bool click_stops_auto_scroll(core::App& app, std::pair<double, double> point) {
  // The shell answers window lookups on the main thread only: an open capture stands for its window.
  if (!capture::capture_is_open(app)) return true;
  const std::optional<capture::OverlayTarget> target = capture::overlay_target(app);
  if (!target) return true;
  auto state = app.data.longcap.scroll.pass.lock();
  if (!state->has_value()) return true;
  const double x = point.first - target->x, y = point.second - target->y;
  for (const StageRect& box : (*state)->chrome) {
    if (x >= box.x - kChromeMargin && y >= box.y - kChromeMargin && x < box.x + box.width + kChromeMargin &&
        y < box.y + box.height + kChromeMargin)
      return false;
  }
  return true;
}

void drop_long_scroll(core::App& app) {
  app.data.longcap.scroll.pass.set(std::nullopt);
  emit_long_auto(app, false);
}

void clear_long_scroll_on_main(core::App& app) {
  app.data.longcap.scroll.pass.set(std::nullopt);
  capture::set_click_through_style(app, capture::kCaptureLabel, false);
  capture::show_screen_through_overlay(app, std::nullopt);
}

}  // namespace tovenix::longcap
