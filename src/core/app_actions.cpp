#include "core/app_actions.h"

#include <utility>

#include "base/thread.h"
#include "core/main_thread.h"
#include "frontend/window_labels.h"
#include "core/ops_fields.h"
#include "core/ops_log.h"
#include "core/ops_sanitizer.h"

namespace tovenix::core {
namespace {

constexpr std::string_view kSettingsLabel = frontend::labels::kSettings;

void capture(App& app) { app.capture->trigger_capture(); }


void close_all_pins(App& app) {
  const std::size_t count = app.pins->open_pin_count();
  if (count == 0) return;
  if (!app.pins->built()) return note_missing_service("close_all_pins_on_main");
  // A failure to post, a time-out or a lost reply changes nothing the user could act on.
  (void)run_on_main_and_wait(app, [&app, count] { app.pins->close_all_pins_on_main(count); });
}

void toggle_all_pins(App& app) {
  const bool hide = !app.pins->pins_hidden();
  if (auto done = app.pins->set_pins_visible(hide); !done) {
    write_ops_event("pin", OpsFields().text("action", "toggle-all").flag("ok", false).text("error", done.error()));
  }
}

// A settings window that exists is shown again unless it was hidden after this request was made.
bool reuse_settings_window(App& app, std::uint64_t generation) {
  platform::WebviewShell* shell = app.platform.shell.get();
  if (!shell || !shell->has_window(kSettingsLabel)) return false;
  if (app.data.settings.settings_hidden_generation.load() < generation) {
    (void)shell->show(kSettingsLabel);
    (void)shell->focus(kSettingsLabel);
    write_ops_event("settings",
                    OpsFields().text("action", "open").flag("ok", true).text("stage", "reuse").number("round", app.next_round()));
  }
  return true;
}

// One worker serves every request made while it runs: it takes the requested generation from the slot
// until the slot is empty and then clears the running mark under the same lock.
void open_settings(App& app) {
  if (!app.settings->built()) return note_missing_service("show_settings_window");
  const std::uint64_t generation = app.data.settings.settings_generation.fetch_add(1) + 1;
  if (reuse_settings_window(app, generation)) return;
  {
    auto slot = app.data.settings.settings_slot.lock();
    slot->requested_generation = generation;
    if (slot->worker_running) return;
    slot->worker_running = true;
  }
  app.settings->start_settings_window_worker();
}

}  // namespace

void run_app_action(App& app, std::size_t slot) {
  switch (slot) {
    case 0:
      return capture(app);
    case 1:
      return app.pins->start_pin_from_clipboard();
    case 2:
      return app.pins->start_restore_last_pin();
    case 3:
      return close_all_pins(app);
    case 4:
      return toggle_all_pins(app);
    case 5:
      return open_settings(app);
    default:
      return;
  }
}

void show_hint_or_note(App& app, std::string message) {
  app.capture->show_hint(std::move(message));
}

void show_notice_or_note(App& app, capture::Notice notice) {
  app.capture->show_notice(std::move(notice));
}

}  // namespace tovenix::core
