#include "core/app_actions.h"

#include <utility>

#include "core/main_thread.h"
#include "core/ops_fields.h"
#include "core/ops_log.h"

namespace tovenix::core {
namespace {

void capture(App& app) {
  // Without a capture there is no overlay to take the input the shortcut held for it.
  if (!app.capture->built()) app.platform.hotkeys->release_held_input();
  app.capture->trigger_capture();
}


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

void open_settings(App& app) {
  if (!app.settings->built()) return note_missing_service("show_settings_window");
  app.settings->open_settings_window();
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
