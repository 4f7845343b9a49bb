#include "core/app_actions.h"

#include <utility>

#include "base/thread.h"
#include "core/main_thread.h"
#include "core/ops_log.h"
#include "core/ops_sanitizer.h"

namespace tovenix::core {
namespace {

constexpr std::string_view kSettingsLabel = "settings";

// The key of an "i18n:" message: the text after the prefix, up to its parameter or detail.
std::string_view i18n_key(std::string_view message) {
  constexpr std::string_view kPrefix = "i18n:";
  if (!message.starts_with(kPrefix)) return {};
  message.remove_prefix(kPrefix.size());
  return message.substr(0, message.find_first_of("?#"));
}

void capture(App& app) {
  if (!app.services.trigger_capture) return note_missing_service("trigger_capture");
  app.services.trigger_capture(app);
}

// Slots 1 and 2 hand their work to a thread of their own and return at once.
void run_on_worker(App& app, const std::function<void(App&)>& entry, std::string_view name) {
  if (!entry) return note_missing_service(name);
  spawn_detached([&app, entry] { entry(app); });
}

void close_all_pins(App& app) {
  const std::size_t count = app.data.pins.lock()->size();
  if (count == 0) return;
  if (!app.services.close_all_pins_on_main) return note_missing_service("close_all_pins_on_main");
  app.data.close_all_pending.exchange(count);
  // A failure to post, a time-out or a lost reply changes nothing the user could act on.
  (void)run_on_main_and_wait(app, [&app, count] { app.services.close_all_pins_on_main(app, count); });
}

void toggle_all_pins(App& app) {
  if (!app.services.set_pins_visible) return note_missing_service("set_pins_visible");
  const bool hide = !app.data.pins_hidden.load();
  if (auto done = app.services.set_pins_visible(app, hide); !done) {
    write_ops_event("pin", R"("action":"toggle-all","ok":false,"error":)" + quote_json_string(done.error()));
  }
}

// A settings window that exists is shown again unless it was hidden after this request was made.
bool reuse_settings_window(App& app, std::uint64_t generation) {
  platform::WebviewShell* shell = app.platform.shell.get();
  if (!shell || !shell->has_window(kSettingsLabel)) return false;
  if (app.data.settings_hidden_generation.load() < generation) {
    (void)shell->show(kSettingsLabel);
    (void)shell->focus(kSettingsLabel);
    write_ops_event("settings", R"("action":"open","ok":true,"stage":"reuse","round":)" +
                                    std::to_string(app.next_round()));
  }
  return true;
}

// One worker serves every request made while it runs: it takes the requested generation from the slot
// until the slot is empty and then clears the running mark under the same lock.
void open_settings(App& app) {
  if (!app.services.show_settings_window) return note_missing_service("show_settings_window");
  const std::uint64_t generation = app.data.settings_generation.fetch_add(1) + 1;
  if (reuse_settings_window(app, generation)) return;
  {
    auto slot = app.data.settings_slot.lock();
    slot->requested_generation = generation;
    if (slot->worker_running) return;
    slot->worker_running = true;
  }
  spawn_detached([&app, show = app.services.show_settings_window] { show(app); });
}

}  // namespace

void run_app_action(App& app, std::size_t slot) {
  switch (slot) {
    case 0:
      return capture(app);
    case 1:
      return run_on_worker(app, app.services.pin_from_clipboard, "pin_from_clipboard");
    case 2:
      return run_on_worker(app, app.services.restore_last_pin, "restore_last_pin");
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

void note_missing_service(std::string_view entry, std::string_view message) {
  std::string fields = R"("service":)" + quote_json_string(entry);
  if (const std::string_view key = i18n_key(message); !key.empty()) {
    fields += R"(,"key":)" + quote_json_string(key);
  }
  write_ops_event("unavailable", fields);
}

void show_hint_or_note(App& app, std::string message) {
  if (!app.services.show_hint) return note_missing_service("show_hint", message);
  app.services.show_hint(app, std::move(message));
}

void show_notice_or_note(App& app, capture::Notice notice) {
  if (!app.services.show_notice) return note_missing_service("show_notice", notice.message);
  app.services.show_notice(app, std::move(notice));
}

}  // namespace tovenix::core
