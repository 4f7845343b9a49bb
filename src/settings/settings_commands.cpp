/*
 * Carries out the settings window's commands on the shared preferences, bindings, login entry and
 * update state. A change copies the preferences under their lock, edits the copy, saves it to disk
 * and only then replaces the ones in memory; the reply is a fresh view of the whole state. The
 * bindings are copied before the preferences lock is taken, and the update status is read while it
 * is held. Restoring the defaults runs up to three independent steps and then reports what is
 * still not reset.
 */
#include "settings/settings_commands.h"

#include <algorithm>
#include <functional>

#include "core/ops_fields.h"
#include "core/ops_log.h"
#include "core/ops_sanitizer.h"
#include "core/shortcuts.h"
#include "core/ui_language.h"
#include "settings/login_entry.h"
#include "settings/settings_window.h"
#include "settings/shortcut_commands.h"

namespace tovenix::settings {
namespace {

using core::App;
using core::CommandContext;
using core::Prefs;
using core::Reply;


// The one shape of the three option setters: which field, which ids, and their texts.
template <class V>
struct OptionSetter {
  std::string_view log_action;
  // Appended directly to the rejected id, hence the leading space in the texts: "abc" gives "abc
  // is not a copy option."
  std::string_view rejection;
  std::optional<V> (*parse)(std::string_view);
  V Prefs::*field;
};

// Saves `next` over the settings in force: the file first, memory only once it is written.
Status save_over(Prefs& current, Prefs next) {
  // The caller holds the preferences lock across the write, so two changes cannot both start from
  // the same old copy and lose one another. On failure only save_problem changes in memory.
  if (auto saved = core::save_prefs(next.config_path, next); !saved) {
    current.save_problem = saved.error();
    return saved;
  }
  next.save_problem.reset();
  current = std::move(next);
  return {};
}

template <class V>
Result<Reply> set_option(CommandContext& ctx, const std::string& id, const OptionSetter<V>& setter) {
  // An unknown id is refused before a lock is taken or a file is touched.
  const std::optional<V> value = setter.parse(id);
  if (!value) return fail(id + std::string(setter.rejection));
  App& app = ctx.app;
  const core::ShortcutSet live = core::clone_shortcut_set(app.data.core.shortcuts.get());
  auto prefs = app.data.core.prefs.lock();
  Prefs next = *prefs;
  // Member access binds tighter than `.*`, so this reads as next.*(setter.field): the one field
  // this setter is for.
  next.*setter.field = *value;
  if (auto saved = save_over(*prefs, std::move(next)); !saved) {
    core::write_ops_event("prefs", core::OpsFields().text("action", setter.log_action).flag("ok", false).text("error", saved.error()));
    return fail(saved.error());
  }
  core::write_ops_event("prefs", core::OpsFields().text("action", setter.log_action).flag("ok", true).text("value", id));
  return Reply::json(build_settings_view(app, *prefs, live, app.data.settings.update_status.get()));
}

Result<Reply> settings_state(CommandContext& ctx) { return Reply::json(current_settings_view(ctx.app)); }

// Step 1 of a restore: the login entry off.
void restore_login_entry(App& app) {
  // Without a login item there is nothing to switch; restore_defaults later counts the entry as
  // not reset.
  if (!app.platform.login_item) return;
  auto state = apply_launch_at_login(*app.platform.login_item, false);
  // The test is for success, not for the value held: a successful switch-off holds false.
  if (state) {
    core::write_ops_event("login-item", core::OpsFields().text("action", "restore").flag("ok", true).flag("value", *state));
  } else {
    core::write_ops_event("login-item", core::OpsFields().text("action", "restore").flag("ok", false).text("error", state.error()));
  }
}

// A failure is logged and not returned, so the remaining steps of the restore still run.
void restore_bindings(App& app) {
  if (auto done = apply_shortcut_set(app, core::make_default_shortcuts(), std::nullopt); done) {
    core::write_ops_event("shortcut", core::OpsFields().text("action", "restore").flag("ok", true));
  } else {
    core::write_ops_event("shortcut", core::OpsFields()
                                          .text("action", "restore")
                                          .flag("ok", false)
                                          .text("error", core::format_shortcut_problem(done.error())));
  }
}

void restore_options(App& app) {
  // Declared outside the block so that the preferences lock is released before the update times
  // are locked and the event is written.
  Status saved;
  {
    auto prefs = app.data.core.prefs.lock();
    // Starting from the settings in force keeps the fields not listed below, among them
    // config_path, which save_over needs to find the file.
    Prefs next = *prefs;
    const Prefs defaults;
    next.launch_at_login = defaults.launch_at_login;
    next.copy_as = defaults.copy_as;
    next.text_layout = defaults.text_layout;
    next.punctuation = defaults.punctuation;
    next.auto_check_updates = defaults.auto_check_updates;
    saved = save_over(*prefs, std::move(next));
  }
  if (saved) {
    app.data.settings.update_times.lock()->auto_checks_on = false;
    core::write_ops_event("prefs", core::OpsFields().text("action", "restore").flag("ok", true));
  } else {
    core::write_ops_event("prefs", core::OpsFields().text("action", "restore").flag("ok", false).text("error", saved.error()));
  }
}

}  // namespace

std::string build_settings_view(App& app, const Prefs& prefs, const core::ShortcutSet& live, const UpdateStatus& status) {
  bool login = false;
  if (app.platform.login_item) login = read_launch_at_login(*app.platform.login_item).value_or(false);
  // The version text may not be set yet; the view then shows an empty one.
  const std::string* version = app.app_version_text.get();
  return settings_state_json(make_settings_view(version ? *version : "", prefs, live, status, login));
}

std::string current_settings_view(App& app) {
  const core::ShortcutSet live = core::clone_shortcut_set(app.data.core.shortcuts.get());
  auto prefs = app.data.core.prefs.lock();
  return build_settings_view(app, *prefs, live, app.data.settings.update_status.get());
}

namespace {

// Saves autoCheckUpdates and switches the automatic update checks; answers the settings view, or the
// save's message.
Result<Reply> set_auto_check_updates(CommandContext& ctx, bool enabled) {
  App& app = ctx.app;
  // The bindings are copied and their lock released before the prefs lock is taken.
  const core::ShortcutSet live = core::clone_shortcut_set(app.data.core.shortcuts.get());
  auto prefs = app.data.core.prefs.lock();
  Prefs next = *prefs;
  next.auto_check_updates = enabled;
  if (auto saved = save_over(*prefs, std::move(next)); !saved) {
    core::write_ops_event("update", core::OpsFields().text("action", "auto").flag("ok", false).text("error", saved.error()));
    return fail(saved.error());
  }
  // Reached only after the save succeeded, so a failed save leaves the automatic checks as they
  // were.
  app.data.settings.update_times.lock()->auto_checks_on = enabled;
  core::write_ops_event("update", core::OpsFields().text("action", "auto").flag("ok", true).flag("value", enabled));
  return Reply::json(build_settings_view(app, *prefs, live, app.data.settings.update_status.get()));
}

}  // namespace

// Does nothing without a shell or a locale, and sets the title only while the window exists. A
// failure to set it is ignored.
void retitle_language_windows(App& app) {
  platform::WebviewShell* shell = app.platform.shell.get();
  if (!shell || !app.platform.locale) return;
  const bool chinese = core::resolve_ui_language(app.data.core.prefs, *app.platform.locale) == core::UiLanguage::ZhCn;
  if (shell->has_window("settings")) (void)shell->set_title("settings", chinese ? "设置" : "Settings");
}

Result<Reply> restore_defaults(CommandContext& ctx, const std::string& scope_text) {
  const std::optional<RestoreScope> scope = parse_restore_scope(scope_text);
  if (!scope) return fail(scope_text + " is not a settings scope.");
  App& app = ctx.app;
  // The Shortcuts scope runs only the bindings step, System runs the login entry and the options,
  // and the remaining scope runs all three.
  if (*scope != RestoreScope::Shortcuts) restore_login_entry(app);
  if (*scope != RestoreScope::System) restore_bindings(app);
  if (*scope != RestoreScope::Shortcuts) restore_options(app);

  // The steps returned no result, so success is judged from the state read back here: a step that
  // failed shows up as an item still not reset.
  const core::ShortcutSet live = core::clone_shortcut_set(app.data.core.shortcuts.get());
  auto prefs = app.data.core.prefs.lock();
  Result<bool> login = app.platform.login_item ? read_launch_at_login(*app.platform.login_item)
                                               : Result<bool>(fail("no login entry service"));
  // An unreadable login entry passes as off here; the block below corrects that by adding item 6,
  // unless the scope leaves the entry alone or the list already has it.
  std::vector<int> left = list_unreset_items(*scope, *prefs, login.value_or(false));
  if (!login) {
    core::write_ops_event("login-item", core::OpsFields().text("action", "restore-read").flag("ok", false).text("error", login.error()));
    // The entry's state is unknown: it is reported as not reset rather than assumed off.
    if (*scope != RestoreScope::Shortcuts && std::ranges::find(left, 6) == left.end()) left.insert(left.begin(), 6);
  }
  const std::string state = build_settings_view(app, *prefs, live, app.data.settings.update_status.get());
  const std::optional<std::string> message = describe_unreset_items(left);
  core::write_ops_event("restore", core::OpsFields()
                                       .text("action", "defaults")
                                       .text("scope", scope_text)
                                       .flag("ok", !message)
                                       .text("left", message.value_or("none")));
  // The state is already JSON and goes in as it is, while the message is plain text and must be
  // quoted. With nothing left over, error is null.
  return Reply::json(R"({"state":)" + state + R"(,"error":)" +
                     (message ? core::quote_json_string(*message) : std::string("null")) + "}");
}

Status add_settings_commands(core::CommandRegistry& registry) {
  // The three setters are static because the handlers run after this function has returned; the
  // lambdas use them without capturing them.
  static const OptionSetter<core::CopyAs> copy_as{"copy-as", " is not a copy option.", &core::parse_copy_as,
                                                  &Prefs::copy_as};
  static const OptionSetter<core::TextLayout> layout{"text-layout", " is not a text layout option.",
                                                     &core::parse_text_layout, &Prefs::text_layout};
  static const OptionSetter<core::Punctuation> punctuation{"punctuation", " is not a punctuation option.",
                                                           &core::parse_punctuation, &Prefs::punctuation};
  const std::pair<std::string_view, std::function<Result<Reply>(CommandContext&, std::string)>> setters[] = {
      {"set_copy_as", [](CommandContext& ctx, std::string id) { return set_option(ctx, id, copy_as); }},
      {"set_text_layout", [](CommandContext& ctx, std::string id) { return set_option(ctx, id, layout); }},
      {"set_punctuation", [](CommandContext& ctx, std::string id) { return set_option(ctx, id, punctuation); }},
      {"restore_defaults", [](CommandContext& ctx, std::string scope) { return restore_defaults(ctx, scope); }},
  };
  for (const auto& [name, handler] : setters) {
    // The first failure ends the registration, and its error goes back to the caller.
    if (auto added = registry.add(name, handler); !added) return added;
  }
  return core::all_added({registry.add("settings_state", &settings_state),
                          registry.add("set_auto_check_updates", &set_auto_check_updates),
                          registry.add("dismiss_settings", &dismiss_settings)});
}

}  // namespace tovenix::settings
