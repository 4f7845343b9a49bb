#include "settings/settings_window.h"

#include <string>

#include "base/thread.h"

#include "capture/capture_service.h"
#include "core/main_thread.h"
#include "core/ops_log.h"
#include "core/ui_language.h"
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
  return shell.create_window(options);
}

// Shows the window, the first time and every time after. An open capture covers the screen and keeps
// the keyboard: its Escape and Enter must reach the overlay the user sees, not a window beneath it, so
// the window then shows without the focus, not even the one a window manager gives a window it maps,
// and takes it when the user clicks it after the capture.
void show_window(App& app, platform::WebviewShell& shell) {
  if (capture::capture_is_open(app)) {
    (void)shell.show_unfocused(kLabel);
    return;
  }
  (void)shell.show(kLabel);
  (void)shell.focus(kLabel);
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
    (void)shell->hide(kLabel);
    log_settings(core::OpsFields().text("action", "open").number("round", round).text("stage", "skip-quit"));
  } else if (data.settings.settings_hidden_generation.load() < requested) {
    show_window(app, *shell);
    log_settings(core::OpsFields().text("action", "open").flag("ok", true).number("round", round).text("stage", "shown"));
  } else {
    if (data.settings.settings_generation.load() <= requested) (void)shell->hide(kLabel);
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
  if (app.platform.shell) (void)app.platform.shell->hide(kLabel);
  log_settings(core::OpsFields().text("action", "hide").text("by", "close-requested").text("stage", "close-request"));
}

Result<core::Reply> dismiss_settings(core::CommandContext& ctx) {
  App& app = ctx.app;
  mark_hidden_up_to_now(app.data);
  (void)core::run_on_main_and_wait(app, [&app] {
    if (app.platform.shell && app.platform.shell->has_window(kLabel)) (void)app.platform.shell->hide(kLabel);
  });
  log_settings(core::OpsFields().text("action", "hide").text("by", "dismiss").text("stage", "dismiss"));
  return core::Reply::null();
}

}  // namespace tovenix::settings
