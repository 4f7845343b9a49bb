#include "settings/settings_window.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/thread.h"

#include "capture/capture_service.h"
#include "core/main_thread.h"
#include "core/ops_log.h"
#include "core/ui_language.h"
#include "core/window_reveal.h"
#include "frontend/window_labels.h"
#include "settings/settings_commands.h"

namespace tovenix::settings {
namespace {

using core::App;

constexpr std::string_view kLabel = frontend::labels::kSettings;

void log_settings(const core::OpsFields& fields) { core::write_ops_event("settings", fields); }

// A hide never moves the mark backwards, whoever hides first.
void mark_hidden_up_to_now(core::AppData& data) {
  const std::uint64_t target = data.settings.settings_generation.load();
  std::uint64_t seen = data.settings.settings_hidden_generation.load();
  while (seen < target && !data.settings.settings_hidden_generation.compare_exchange_weak(seen, target)) {
  }
}

Status build_window(App& app, platform::WebviewShell& shell) {
  platform::WindowOptions options = frontend::window_options(kLabel, platform::new_window_scale(shell));
  options.on_event = [&app](platform::WindowEvent event) {
    if (event == platform::WindowEvent::CloseRequested) on_settings_close_request(app);
  };
  if (auto made = shell.create_window(options); !made) return made;
  core::expect_new_content(app, kLabel);  // a new page, not ready until it says so
  return {};
}

// Shows the window now. An open capture covers the screen and keeps the keyboard: its Escape and
// Enter must reach the overlay the user sees, not a window beneath it, so the window then shows
// without the focus, not even the one a window manager gives a window it maps, and takes it when the
// user clicks it after the capture.
void show_now(App& app) { core::bring_on_screen(app, kLabel, !capture::capture_is_open(app)); }

std::optional<DesktopRect> pointer_monitor(App& app, const std::vector<platform::MonitorInfo>& monitors) {
  if (app.platform.display) {
    if (auto m = app.platform.display->monitor_under_pointer()) return DesktopRect{m->left, m->top, m->width, m->height};
  }
  if (monitors.empty()) return std::nullopt;
  return DesktopRect{monitors.front().x, monitors.front().y, monitors.front().width, monitors.front().height};
}

// Where a hidden window goes as it is shown: where the user last left it while that place is still on
// a monitor, else the middle of the monitor under the pointer. Without a place of its own the window
// manager would put it wherever it finds room (the corner of a monitor a capture covers).
void place_hidden_window(App& app, platform::WebviewShell& shell) {
  if (shell.is_visible(kLabel)) return;
  const std::vector<platform::MonitorInfo> monitors = shell.monitors();
  const std::optional<DesktopRect> kept = *app.data.settings.settings_place.lock();
  const bool kept_on_screen = kept && std::any_of(monitors.begin(), monitors.end(), [&](const platform::MonitorInfo& m) {
                                return contains(DesktopRect{m.x, m.y, m.width, m.height}, kept->x, kept->y);
                              });
  if (kept_on_screen) {
    (void)shell.place(kLabel, kept->x, kept->y);
    return;
  }
  const std::optional<platform::InnerSize> size = shell.given_size(kLabel);
  const std::optional<DesktopRect> monitor = pointer_monitor(app, monitors);
  if (!size || !monitor) return;
  const DesktopRect centred = centred_in(*monitor, size->width, size->height);
  (void)shell.place(kLabel, centred.x, centred.y);
}

// Shows the window, the first time and every time after, once its page has something to show: a
// window mapped before would show an empty frame and hold the keyboard while the page loads.
void show_window(App& app, platform::WebviewShell& shell) {
  place_hidden_window(app, shell);
  core::reveal_when_ready(app, kLabel, [&app] { show_now(app); });
}

// Hides the window and keeps its place for the next show; a show still waiting for the page is dropped.
void hide_window(App& app, platform::WebviewShell& shell) {
  core::cancel_reveal(app, kLabel);
  if (shell.is_visible(kLabel)) {
    if (auto state = shell.window_state(kLabel)) {
      *app.data.settings.settings_place.lock() = DesktopRect{state->x, state->y, state->width, state->height};
    }
  }
  (void)shell.hide(kLabel);
}

// One turn for request `requested`, on the main thread.
void serve_request(App& app, std::uint64_t requested) {
  platform::WebviewShell* shell = app.platform.shell.get();
  if (!shell) return;
  const std::uint64_t round = app.next_round();
  if (!shell->has_window(kLabel)) {
    log_settings(core::OpsFields().text("action", "open").number("round", round).text("stage", "build-begin"));
    if (!build_window(app, *shell)) {
      log_settings(core::OpsFields()
                       .text("action", "open")
                       .flag("ok", false)
                       .number("round", round)
                       .text("stage", "build-fail")
                       .text("code", "window-build"));
      return;
    }
  }
  retitle_language_windows(app);
  core::AppData& data = app.data;
  if (app.quitting.load()) {
    hide_window(app, *shell);
    log_settings(core::OpsFields().text("action", "open").number("round", round).text("stage", "skip-quit"));
  } else if (data.settings.settings_hidden_generation.load() < requested) {
    show_window(app, *shell);
    log_settings(core::OpsFields().text("action", "open").flag("ok", true).number("round", round).text("stage", "shown"));
  } else {
    if (data.settings.settings_generation.load() <= requested) hide_window(app, *shell);
    log_settings(core::OpsFields().text("action", "open").number("round", round).text("stage", "skip-late"));
  }
}

// A settings window that exists is shown again unless it was hidden after this request was made.
bool reuse_settings_window(App& app, std::uint64_t generation) {
  platform::WebviewShell* shell = app.platform.shell.get();
  if (!shell || !shell->has_window(kLabel)) return false;
  if (app.data.settings.settings_hidden_generation.load() < generation) {
    show_window(app, *shell);
    log_settings(core::OpsFields().text("action", "open").flag("ok", true).text("stage", "reuse").number("round", app.next_round()));
  }
  return true;
}

}  // namespace

// One worker serves every request made while it runs: it takes the requested generation from the slot
// until the slot is empty and then clears the running mark under the same lock.
void open_settings_window(App& app) {
  const std::uint64_t generation = app.data.settings.settings_generation.fetch_add(1) + 1;
  if (reuse_settings_window(app, generation)) return;
  {
    auto slot = app.data.settings.settings_slot.lock();
    slot->requested_generation = generation;
    if (slot->worker_running) return;
    slot->worker_running = true;
  }
  spawn_detached([&app] { show_settings_window(app); });
}

void show_settings_window(App& app) {
  for (;;) {
    std::optional<std::uint64_t> requested;
    {
      auto slot = app.data.settings.settings_slot.lock();
      requested = std::exchange(slot->requested_generation, std::nullopt);
      if (!requested) {
        slot->worker_running = false;
        return;
      }
    }
    (void)core::run_on_main_and_wait(app, [&app, generation = *requested] { serve_request(app, generation); });
  }
}

void on_settings_close_request(App& app) {
  mark_hidden_up_to_now(app.data);
  if (app.platform.shell && app.platform.shell->has_window(kLabel)) hide_window(app, *app.platform.shell);
  log_settings(core::OpsFields().text("action", "hide").text("by", "close-requested").text("stage", "close-request"));
}

Result<core::Reply> dismiss_settings(core::CommandContext& ctx) {
  App& app = ctx.app;
  mark_hidden_up_to_now(app.data);
  (void)core::run_on_main_and_wait(app, [&app] {
    if (app.platform.shell && app.platform.shell->has_window(kLabel)) hide_window(app, *app.platform.shell);
  });
  log_settings(core::OpsFields().text("action", "hide").text("by", "dismiss").text("stage", "dismiss"));
  return core::Reply::null();
}

}  // namespace tovenix::settings
