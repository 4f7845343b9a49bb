/*
 * Swaps a pin's window for an edge tab and back, with the record's tuck_edge as the mark of a
 * tucked pin. Tucking asks the main thread for the work area and scale, changes the record, then
 * returns to the main thread for the windows; if the tab does not open, the record is put back.
 * Untucking goes the other way: the window shows first, and only then is the mark cleared. Both
 * end by waking the edge watcher, which may be resting.
 */
#include "pins/edge_dock.h"

#include "core/main_thread.h"
#include "core/shortcuts.h"
#include "pins/edge_watcher.h"
#include "pins/pin_geometry.h"
#include "pins/pin_labels.h"
#include "pins/pin_lifecycle.h"
#include "pins/pin_metrics.h"
#include "pins/pin_screen.h"
#include "pins/pin_windows.h"

namespace tovenix::pins {
namespace {

// The fields mark_tucked may overwrite; tuck_edge is not among them, since a plan is made only for
// a pin that has none.
struct Remembered {
  bool click_through = false;
  double opacity = 1;
  std::optional<double> saved_opacity;
};

struct TuckPlan {
  Remembered before;
  TabPlace tab;
  PinMetrics metrics;
};

// Ends click-through and marks the pin tucked to the tab's side; none when it is tucked already.
Result<std::optional<TuckPlan>> mark_tucked(PinsContext& ctx, const std::string& label, const LogicalRect& work) {
  return with_pin(ctx, label, [&](PinRecord& pin) -> std::optional<TuckPlan> {
    if (pin.tuck_edge) return std::nullopt;
    TuckPlan plan;
    // Copied before click-through ends below, or a failed tuck could not restore it.
    plan.before = {pin.clickThrough, pin.opacity, pin.saved_opacity};
    if (pin.clickThrough) {
      pin.clickThrough = false;
      // With opacity 0.3 and a saved 0.9, the pin goes back to 0.9 and the saved value empties;
      // with none saved, the opacity stays.
      if (pin.saved_opacity) pin.opacity = *std::exchange(pin.saved_opacity, std::nullopt);
    }
    plan.tab = edge_tab_place(pin_window_rect(pin), work);
    plan.metrics = metrics_of(pin);
    pin.tuck_edge = plan.tab.side;
    return plan;
  });
}

void unmark_tucked(PinsContext& ctx, const std::string& label, const Remembered& before) {
  (void)with_pin(ctx, label, [&](PinRecord& pin) {
    pin.clickThrough = before.click_through;
    pin.opacity = before.opacity;
    pin.saved_opacity = before.saved_opacity;
    pin.tuck_edge.reset();
  });
}

}  // namespace

Status tuck_pin(PinsContext& ctx, const std::string& label) {
  PinOpGuard guard(ctx.app);
  auto tucked = with_pin(ctx, label, [](PinRecord& pin) { return pin.tuck_edge.has_value(); });
  if (!tucked) return fail(tucked.error());
  // Tucking twice succeeds and leaves the windows alone.
  if (*tucked) return {};
  auto queried = core::run_on_main_and_wait(ctx.app, [&ctx, label] {
    return std::pair(pin_work_area(ctx.app.platform, label), window_scale(ctx.app.platform, label));
  });
  if (!queried) return fail(queried.error());
  const auto& [work, scale] = *queried;
  if (!work) return fail("Could not find the screen this pin sits on.");
  auto plan = mark_tucked(ctx, label, *work);
  if (!plan) return fail(plan.error());
  if (!*plan) return {};
  const std::string edge = *relabel(label, PinWindowKind::Pin, PinWindowKind::Edge);
  const std::string handle = *relabel(label, PinWindowKind::Pin, PinWindowKind::Handle);
  auto stepped = core::run_on_main_and_wait(ctx.app, [&ctx, label, edge, handle, p = **plan, s = scale.value_or(1.0)] {
    // The tab opens before the pin's window is touched, so on failure only the record needs
    // undoing.
    if (!open_edge_tab(ctx, edge, p.tab, s)) return false;
    platform::WebviewShell& shell = *ctx.shell();
    if (shell.has_window(label)) {
      (void)shell.set_ignore_cursor_events(label, false);
      (void)shell.set_focusable(label, true);
      (void)shell.hide(label);
    }
    emit_pin_metrics(&shell, label, p.metrics);
    if (shell.has_window(handle)) (void)shell.close(handle);
    return true;
  });
  if (!stepped) return fail(stepped.error());
  if (!*stepped) {
    unmark_tucked(ctx, label, (*plan)->before);
    return fail("Could not open the edge icon.");
  }
  core::sync_click_through_shortcut(ctx.app);
  wake_edge_watcher(ctx);
  return {};
}

Status untuck_pin(PinsContext& ctx, const std::string& edge) {
  PinOpGuard guard(ctx.app);
  const auto label = relabel(edge, PinWindowKind::Edge, PinWindowKind::Pin);
  if (!label || !pin_exists(ctx, *label)) return fail(std::string(kPinClosedText));
  auto stepped = core::run_on_main_and_wait(ctx.app, [&ctx, pin = *label, edge] {
    platform::WebviewShell* shell = ctx.shell();
    // When the pin cannot be shown, its tab stays open and the mark stays set, so the tab can be
    // used again.
    if (!shell || !shell->has_window(pin) || !shell->show(pin)) return false;
    if (shell->has_window(edge)) (void)shell->close(edge);
    return true;
  });
  if (!stepped) return fail(stepped.error());
  if (!*stepped) return fail("Could not bring the pin back.");
  (void)with_pin(ctx, *label, [](PinRecord& pin) { pin.tuck_edge.reset(); });
  // Follows the clearing of the mark, so that the woken watcher reads the pin as untucked.
  wake_edge_watcher(ctx);
  return {};
}

Result<bool> edge_side(PinsContext& ctx, const std::string& edge) {
  const auto label = relabel(edge, PinWindowKind::Edge, PinWindowKind::Pin);
  if (!label) return fail(std::string(kPinClosedText));
  auto side = with_pin(ctx, *label, [](PinRecord& pin) { return pin.tuck_edge; });
  if (!side) return fail(side.error());
  if (!*side) return fail("That pin is not tucked.");
  // The first dereference opens the Result, the second the optional side checked above.
  return **side == ScreenSide::Left;
}

}  // namespace tovenix::pins
