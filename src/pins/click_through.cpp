/*
 * Switches pins in and out of click-through, where the window ignores the cursor and is shown at
 * half opacity. Each switch runs through one function that updates the pin's record first, then
 * the window on the main thread, and then announces the metrics, syncs the shortcut and wakes the
 * edge watcher. The other entry points work out which pin is meant, from a label, a handle window
 * or the pointer's position.
 */
#include "pins/click_through.h"

#include "core/main_thread.h"
#include "core/shortcuts.h"
#include "pins/edge_watcher.h"
#include "pins/pin_adjust.h"
#include "pins/pin_geometry.h"
#include "pins/pin_labels.h"
#include "pins/pin_screen.h"
#include "pins/pin_windows.h"

namespace tovenix::pins {

Result<PinMetrics> set_click_through(PinsContext& ctx, const std::string& label, bool on) {
  auto metrics = with_pin(ctx, label, [on](PinRecord& pin) {
    if (on) {
      // Saved only on the first switch, since a repeated "on" would store the dimmed value. From
      // 0.8, two calls with on leave 0.8 saved, and off brings it back.
      if (!pin.clickThrough) pin.saved_opacity = pin.opacity;
      pin.clickThrough = true;
      pin.opacity = 0.5;
    } else {
      pin.clickThrough = false;
      // The exchange empties the saved value, so a second "off" leaves the current opacity alone.
      if (pin.saved_opacity) pin.opacity = *std::exchange(pin.saved_opacity, std::nullopt);
    }
    return metrics_of(pin);
  });
  if (!metrics) return metrics;
  // The lambda holds ctx by reference, which relies on this call waiting until it has run.
  auto applied = core::run_on_main_and_wait(ctx.app, [&ctx, label, on] {
    platform::WebviewShell* shell = ctx.shell();
    if (!shell || !shell->has_window(label)) return;
    (void)shell->set_ignore_cursor_events(label, on);
    (void)shell->set_focusable(label, !on);
    place_pin_picture_on_main(ctx, label);
  });
  if (!applied) return fail(applied.error());
  emit_pin_metrics(ctx.shell(), label, *metrics);
  core::sync_click_through_shortcut(ctx.app);
  wake_edge_watcher(ctx);
  return metrics;
}

Result<PinMetrics> toggle_click_through(PinsContext& ctx, const std::string& label) {
  auto current = with_pin(ctx, label, [](PinRecord& pin) { return pin.clickThrough; });
  if (!current) return fail(current.error());
  return set_click_through(ctx, label, !*current);
}

Result<PinMetrics> leave_click_through(PinsContext& ctx, const std::string& handle) {
  const auto pin = relabel(handle, PinWindowKind::Handle, PinWindowKind::Pin);
  if (!pin) return fail(std::string(kPinClosedText));
  return set_click_through(ctx, *pin, false);
}

Result<PinMetrics> fade_click_through(PinsContext& ctx, const std::string& handle, double delta) {
  const auto pin = relabel(handle, PinWindowKind::Handle, PinWindowKind::Pin);
  if (!pin) return fail(std::string(kPinClosedText));
  auto metrics = fade_pin_steps(ctx, *pin, delta);
  if (metrics) emit_pin_metrics(ctx.shell(), *pin, *metrics);
  return metrics;
}

void handle_click_through_shortcut(PinsContext& ctx, bool pressed) {
  if (!pressed) return;
  const auto pointer = sample_cursor_position(ctx.app.platform);
  if (!pointer || ctx.app.data.pins.pins_hidden.load()) return;
  std::optional<std::string> newest;
  {
    // The inner block drops the lock before set_click_through waits on the main thread.
    auto pins = ctx.app.data.pins.pins.lock();
    for (const PinRecord& pin : *pins) {
      if (pin.tuck_edge) continue;
      const LogicalRect w = pin_window_rect(pin);
      // The edges count as inside, and there is no break, so of several overlapping pins the last
      // in the list wins.
      if (pointer->x >= w.x && pointer->y >= w.y && pointer->x <= w.x + w.width && pointer->y <= w.y + w.height) {
        newest = pin.label;
      }
    }
  }
  if (!newest) return;
  auto through = with_pin(ctx, *newest, [](PinRecord& pin) { return pin.clickThrough; });
  // Only that one pin is considered: if it is not click-through, nothing changes, even when one
  // earlier in the list under the pointer is.
  if (!through || !*through) return;
  (void)set_click_through(ctx, *newest, false);
}

}  // namespace tovenix::pins
