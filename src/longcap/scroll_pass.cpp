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

// The overlay keeps the keyboard while the pointer is over its hole: a click there gives the page
// beneath the focus, and Escape and the arrow keys must still reach the capture.
void keep_overlay_keyboard(platform::WebviewShell& shell) {
  const std::optional<platform::WindowState> state = shell.window_state(capture::kCaptureLabel);
  if (state && !state->focused) (void)shell.give_keyboard_focus(capture::kCaptureLabel);
}

std::vector<StageRect> grown_by_margin(const std::vector<StageRect>& boxes) {
  std::vector<StageRect> grown;
  for (const StageRect& box : boxes)
    grown.push_back({box.x - kChromeMargin, box.y - kChromeMargin, box.width + 2 * kChromeMargin, box.height + 2 * kChromeMargin});
  return grown;
}

}  // namespace

void apply_long_scroll_pass(core::App& app, std::optional<std::pair<double, double>> cursor) {
  platform::WebviewShell* shell = app.platform.shell.get();
  if (!shell || !shell->has_window(capture::kCaptureLabel)) return;
  bool over_hole = false;
  LongScrollPass pass;
  {
    auto state = app.data.longcap.scroll.pass.lock();
    if (!state->has_value()) return;
    const std::optional<LogicalPoint> origin = capture::read_overlay_target(app);
    std::optional<std::pair<double, double>> p;
    if (cursor) p = std::pair{cursor->first - (origin ? origin->x : 0), cursor->second - (origin ? origin->y : 0)};
    over_hole = scroll_passes(p, (*state)->hole, (*state)->chrome);
    (*state)->through = LongScrollPass::Through::On;
    pass = **state;
  }
  // The window's input region lets the hole through and keeps the page's controls, whatever the
  // pointer does: the display server decides each press as it comes, so a press on a control just
  // after the pointer left the hole still reaches the page, which a decision of this poll, up to a
  // round late, would have let through to the window beneath. Applied on every sample, which changes
  // nothing while the region holds: it comes back after a wheel turned for the user let everything
  // through for a moment, and a compositing manager that comes or goes is followed.
  capture::show_screen_through_overlay(app, pass.hole, pass.chrome);
  capture::let_input_through_hole(app, pass.hole, grown_by_margin(pass.chrome));
  if (over_hole) keep_overlay_keyboard(*shell);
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
