#include "capture/hints.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "base/numeric.h"
#include "capture/overlay_window.h"
#include "capture/window_worker.h"
#include "core/ops_fields.h"
#include "core/ops_log.h"

namespace tovenix::capture {
namespace {

WindowKind hint_kind(core::App& app) {
  return {kHintLabel, "hint-window", hint_window_options(app), &app.data.capture.hint_generation,
          &app.data.capture.hint_hidden_generation};
}

// Moves the toast to the middle of the monitor under the pointer, 62 % of the way down its full
// rectangle. The window's real width is used, so the toast stays centred whatever its size turned out.
void place_on_pointer_monitor(core::App& app, platform::WebviewShell& shell) {
  const std::optional<OverlayTarget> monitor = app.capture->cursor_monitor_geometry();
  if (!monitor) return;
  const std::optional<platform::WindowState> state = shell.window_state(kHintLabel);
  const double width = state ? state->width : frontend::style_of(kHintLabel).width * monitor->scale;
  const double x = monitor->x * monitor->scale + (monitor->width * monitor->scale - width) * 0.5;
  const double y = (monitor->y + monitor->height * 0.62) * monitor->scale;
  (void)shell.place(kHintLabel, num::round_to<std::int32_t>(x), num::round_to<std::int32_t>(y));
}

// One timer on the main loop per shown hint rather than a sleeping thread per hint: a burst of hints
// must not pile up threads. Only the timer of the newest hint finds its generation current.
void count_down_to_hide(core::App& app, std::uint64_t generation) {
  (void)app.platform.main_loop->post_after(kHintHideDelay,
                                           [&app, generation] { hide_hint_if_current(app, generation); });
}

// Main thread. The hide delay counts from when the message is on the screen rather than from the
// hint: on a busy desktop building the window, or the window manager putting it on the screen, can
// take longer than the delay, and a toast hidden before it appears is a lost message. A toast already
// on the screen shows the new message at once; a hidden one waits for its window to be mapped.
void present_hint(core::App& app, const std::string& message, std::uint64_t generation) {
  platform::WebviewShell& shell = *app.platform.shell;
  const std::string payload = nlohmann::json(message).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  (void)shell.emit(kHintUpdatedEvent, payload);
  std::uint64_t& awaiting = app.data.capture.hint_awaiting_screen;
  const bool on_screen = shell.is_visible(kHintLabel) && awaiting == 0;
  if (!on_screen) awaiting = generation;
  (void)shell.show(kHintLabel);
  place_on_pointer_monitor(app, shell);
  if (on_screen) count_down_to_hide(app, generation);
}

// Main thread: the toast's window went on the screen.
void hint_window_mapped(core::App& app) {
  const std::uint64_t generation = std::exchange(app.data.capture.hint_awaiting_screen, 0);
  if (generation != 0) count_down_to_hide(app, generation);
}

}  // namespace

platform::WindowOptions hint_window_options(core::App& app) {
  platform::WindowOptions options = frontend::window_options(kHintLabel, pointer_monitor_scale(app));
  options.on_event = [&app](platform::WindowEvent event) {
    if (event == platform::WindowEvent::Mapped) hint_window_mapped(app);
  };
  return options;
}

void show_hint(core::App& app, std::string message) {
  app.data.capture.hint.set(message);
  const std::uint64_t generation = app.data.capture.hint_generation.fetch_add(1) + 1;
  const core::OpsFields log_fields = core::OpsFields().text("message", message);
  hand_to_worker(app, app.data.capture.hint_slot, hint_kind(app), std::move(message), generation, &present_hint);
  core::write_ops_event("hint", log_fields);
}

void hide_hint_if_current(core::App& app, std::uint64_t generation) {
  if (app.data.capture.hint_generation.load() != generation) return;
  raise_generation(app.data.capture.hint_hidden_generation, generation);
  app.data.capture.hint_awaiting_screen = 0;
  platform::WebviewShell* shell = app.platform.shell.get();
  if (shell && shell->has_window(kHintLabel)) (void)shell->hide(kHintLabel);
}

}  // namespace tovenix::capture
