/*
 * Takes the application from start to a running tray program in one pass through setup_app. The
 * settings are loaded first and stored in app.data.core.prefs, and later steps read them there.
 * Bindings go from the loaded settings to a checked plan and then to the set that could be
 * registered, which is the set the tray gets. Trouble with settings or bindings is logged or shown
 * and the start goes on; a tray that cannot be created ends it with an error.
 */
#include "core/setup.h"

#include <string_view>
#include <utility>
#include <vector>

#include "base/i18n_message.h"
#include "base/text.h"
#include "base/thread.h"
#include "core/app_actions.h"
#include "core/clip_sweep.h"
#include "core/ops_fields.h"
#include "core/ops_log.h"
#include "core/shortcuts.h"
#include "core/startup.h"
#include "core/tray_menu.h"
#include "core/ui_language.h"

namespace tovenix::core {
namespace {

void record_startup_values(App& app, const frontend::AppContext& context) {
  // Must run on the main thread, since the calling thread's id is recorded as the main one.
  app.main_thread_id.set(std::this_thread::get_id());
  set_shared_app(app);
  start_activation_listener(app);
  app.app_version_text.set(std::string(context.config.version));
}

void load_settings(App& app, const frontend::AppContext& context) {
  Prefs loaded = load_prefs(settings_path(*app.platform.folders, context.config));
  if (loaded.load_problem) {
    write_ops_event("prefs-trouble", OpsFields().text("problem", *loaded.load_problem));
  }
  write_ops_event("prefs", OpsFields().text("prefs", summarize_prefs(loaded)));
  app.data.core.prefs.set(std::move(loaded));
}

// The loaded bindings, or the defaults when they fail the check (the settings keep the loaded ones).
ShortcutSet plan_shortcuts(App& app) {
  // The lock lasts for this statement only, so the check and the log lines below work on a copy
  // without holding it.
  ShortcutSet plan = clone_shortcut_set(app.data.core.prefs.lock()->shortcuts);
  if (auto checked = check_shortcut_text(plan); !checked) {
    write_ops_event("shortcut", OpsFields().text("action", "plan").flag("ok", false).text(
                                    "error", format_shortcut_problem(checked.error())));
    // One reserved or repeated binding replaces the whole plan: with Alt+W in two slots, all six
    // slots get their defaults.
    plan = make_default_shortcuts();
  }
  write_ops_event("shortcut",
                  OpsFields().text("action", "declared").text("bindings", describe_shortcut_bindings(plan)));
  return plan;
}

struct Installed {
  ShortcutSet set;
  std::vector<ShortcutFailure> failures;
};

// Each binding on its own: a failure leaves its slot empty and stops nothing else.
Installed install_shortcuts(App& app, const ShortcutSet& plan) {
  Installed installed;
  for (std::size_t slot = 0; slot < kShortcutSlots; ++slot) {
    const auto& binding = plan.bindings[slot];
    if (!binding) continue;
    if (auto done = install_shortcut_handler(app, slot, *binding); !done) {
      installed.failures.push_back({*binding, static_cast<std::uint8_t>(slot), done.error()});
    } else if (!trim_white_space(*binding).empty()) {
      // A text of white space only counts as no binding, so its slot stays empty even when the
      // installation succeeded.
      installed.set.bindings[slot] = *binding;
    }
  }
  return installed;
}

// Once per start, when lines of the settings file could not be read: which settings are back at
// their defaults, so the user knows before the next save writes the defaults over those lines.
void report_reset_settings(App& app) {
  std::string keys;
  for (const std::string& key : app.data.core.prefs.lock()->reset_keys) {
    if (!keys.empty()) keys += ", ";
    keys += key;
  }
  if (keys.empty()) return;
  show_hint_or_note(app, build_i18n_message("hint.prefs.reset", I18nParam{"setting", keys}));
}

void open_tour_on_first_use(App& app) {
  if (app.data.core.prefs.lock()->tour_seen) return;
  app.docs->show_tour_window_on_main();
}

void set_up_update_service(App& app) {
  const bool auto_checks = app.data.core.prefs.lock()->auto_check_updates;
  std::optional<std::string> address;
  if (app.settings->built()) {
    address = app.settings->update_manifest_url();
  } else {
    note_missing_service("build_update_manifest_url");
  }
  const bool configured = address.has_value();
  app.settings->prepare_update_state(auto_checks, configured);
  std::string host = address ? url_host(*address) : std::string();
  // Covers both a missing address and one without a host, so configured can be true while the host
  // came from here.
  if (host.empty()) host = app.settings->update_host_name();
  write_ops_event("update", OpsFields()
                                .text("action", "service")
                                .flag("configured", configured)
                                .flag("auto", auto_checks)
                                .flag("test", false)
                                .text("host", host));
}

// The capture overlay is made now, hidden, so the first capture does not pay for creating it.
void prepare_capture_window(App& app) {
  if (!app.capture->built()) return note_missing_service("show_capture_window");
  const std::optional<capture::OverlayTarget> target = app.capture->cursor_monitor_geometry();
  app.capture->show_capture_window(target, capture::OverlayMode::PlaceHidden);
}

}  // namespace

std::string url_host(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  // A bracketed address keeps its brackets, as its own colons would end it early: "[::1]:80" gives
  // "[::1]". Without a closing bracket find gives npos, npos + 1 wraps to 0 and the result is
  // empty.
  if (rest.starts_with('[')) return std::string(rest.substr(0, rest.find(']') + 1));
  return std::string(rest.substr(0, rest.find(':')));
}

void spawn_update_checker(App& app) {
  app.settings->start_update_checker();
}

std::optional<std::filesystem::path> settings_path(const platform::Folders& folders,
                                                   const frontend::CompiledConfig& config) {
  auto roaming = folders.roaming_app_data();
  if (!roaming) return std::nullopt;
  return *roaming / config.identifier / "settings.conf";
}

std::string summarize_prefs(const Prefs& prefs) {
  std::string out = "version=" + std::to_string(kPrefsVersion);
  for (const auto& [key, value] : prefs_entries(prefs)) {
    // The summary says "auto" where the file leaves the language empty.
    out.append(" ").append(key).append("=").append(value.empty() ? "auto" : value);
  }
  return out;
}

Status setup_app(App& app, const frontend::AppContext& context) {
  record_startup_values(app, context);
  load_settings(app, context);

  const ShortcutSet plan = plan_shortcuts(app);
  Installed installed = install_shortcuts(app, plan);
  // A slot that failed is empty here while the prefs keep its text, so pausing and resuming works
  // on the bindings that registered.
  app.data.core.shortcuts.set(installed.set);

  sweep_clip_files(app);
  if (app.record) app.record->keep_leftover_recording();

  const UiLanguage language = resolve_ui_language(app.data.core.prefs, *app.platform.locale);
  // Leaving here also skips the reports of reset settings and failed bindings below.
  if (auto tray = create_tray(app, installed.set, language); !tray) return tray;

  report_reset_settings(app);
  report_shortcut_failures(app, installed.failures);
  write_ops_event("shortcut",
                  OpsFields().text("action", "install").text("bindings", describe_shortcut_bindings(installed.set)));
  log_missing_tray_host(app);
  open_tour_on_first_use(app);
  set_up_update_service(app);
  // Comes after the update state is prepared, because the checker runs on its own thread from here
  // on.
  spawn_update_checker(app);
  prepare_capture_window(app);
  return {};
}

}  // namespace tovenix::core
