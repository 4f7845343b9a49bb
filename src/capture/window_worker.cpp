/*
 * Brings a window up for one message: a pass finds or builds the window, then presents it unless
 * the app is quitting or the message has been hidden meanwhile, and logs how it ended. Generation
 * numbers settle the races: a pass carries its own and compares it with the kind's newest and last
 * hidden ones. The file also places and scales windows by the monitor under the pointer.
 */
#include "capture/window_worker.h"

#include <string>

#include "base/numeric.h"
#include "core/ops_fields.h"
#include "core/ops_log.h"

namespace tovenix::capture {
namespace {

void log_pass(const WindowKind& kind, std::uint64_t round, std::string_view stage,
              const core::OpsFields& extra = {}) {
  core::OpsFields fields;
  if (stage == "shown") fields.flag("ok", true);
  if (stage == "build-fail") fields.flag("ok", false);
  fields.number("round", round).text("stage", stage).append(extra);
  core::write_ops_event(kind.log_event, fields);
}

// Builds the window; a window that cannot be built is logged and its message dropped.
bool find_or_build(core::App& app, const WindowKind& kind, std::uint64_t round) {
  platform::WebviewShell* shell = app.platform.shell.get();
  if (shell && shell->has_window(kind.label)) {
    log_pass(kind, round, "reuse");
    return true;
  }
  log_pass(kind, round, "build-begin");
  if (shell && shell->create_window(kind.options)) return true;
  log_pass(kind, round, "build-fail", core::OpsFields().text("code", "window-build"));
  return false;
}

}  // namespace

// Only ever raises the value. A failed exchange reloads `current`, so the loop ends as soon as
// another thread has gone far enough: raising 3 to 5 stops without a write if the value has become
// 7 meanwhile.
void raise_generation(std::atomic<std::uint64_t>& value, std::uint64_t target) {
  std::uint64_t current = value.load();
  while (current < target && !value.compare_exchange_weak(current, target)) {
  }
}

std::optional<std::pair<std::int32_t, std::int32_t>> centre_on_pointer_monitor(core::App& app, double width,
                                                                               double height) {
  const std::optional<OverlayTarget> monitor = app.capture->cursor_monitor_geometry();
  if (!monitor) return std::nullopt;
  // `width` and `height` are logical, the result physical: on a monitor at x 0, 1920 wide with
  // scale 1.5, a window 400 wide goes to (0 + 760) * 1.5 = 1140.
  const double x = (monitor->x + (monitor->width - width) * 0.5) * monitor->scale;
  const double y = (monitor->y + (monitor->height - height) * 0.5) * monitor->scale;
  return std::pair{num::round_to<std::int32_t>(x), num::round_to<std::int32_t>(y)};
}

double pointer_monitor_scale(core::App& app) {
  if (const std::optional<OverlayTarget> monitor = app.capture->cursor_monitor_geometry()) return monitor->scale;
  return app.platform.shell ? platform::new_window_scale(*app.platform.shell) : 1.0;
}

void run_window_pass(core::App& app, const WindowKind& kind, std::uint64_t round, std::uint64_t generation,
                     const std::function<void()>& present) {
  if (!find_or_build(app, kind, round)) return;
  // The shell is not null here, since `find_or_build` returns true only with one.
  platform::WebviewShell& shell = *app.platform.shell;
  if (app.quitting.load()) {
    (void)shell.hide(kind.label);
    log_pass(kind, round, "skip-quit");
    return;
  }
  // An equal number counts as hidden: generation 5 is shown while the hidden one is 4, and skipped
  // once it is 5.
  if (kind.hidden_generation->load() < generation) {
    present();
    log_pass(kind, round, "shown");
    return;
  }
  // Hidden while the pass was on its way: a newer message, if any, has a pass of its own.
  if (generation >= kind.generation->load()) (void)shell.hide(kind.label);
  log_pass(kind, round, "skip-late");
}

}  // namespace tovenix::capture
