/*
 * Changes, saves and temporarily releases the global shortcuts, and switches launch at login, as
 * commands the settings page calls. A rebind starts from a copy of the live set and goes through
 * apply_shortcut_set, which checks it, registers it, writes it to the preferences and only then
 * makes it live. While the page records a combination, set_shortcut_capture takes the live set off
 * the system and later puts it back. Two flags steer this: shortcuts_paused means that nothing may
 * be registered now, and shortcut_capture_active marks a recording in progress. The live set and
 * the stored bindings may differ, and merge_stored_bindings reconciles them.
 */
#include "settings/shortcut_commands.h"

#include "base/text.h"
#include "core/ops_log.h"
#include "core/shortcut_text.h"
#include "core/tray_menu.h"
#include "settings/login_entry.h"
#include "settings/settings_commands.h"

namespace tovenix::settings {
namespace {

using core::App;
using core::CommandContext;
using core::Reply;
using core::ShortcutProblem;
using core::ShortcutSet;

// Only the settings window records combinations; no other page may switch the global shortcuts off.
constexpr std::string_view kSettingsWindow = "settings";

void log_shortcut(const core::OpsFields& fields) { core::write_ops_event("shortcut", fields); }

// Gives the normalized form, so that two spellings of one combination compare equal. An unbound
// slot gives no value, and callers test for that first: two empty optionals are equal, and two
// unbound slots would otherwise pass for duplicates.
std::optional<std::string> canonical(const std::optional<std::string>& binding) {
  if (!binding) return std::nullopt;
  return core::normalize_shortcut_text(*binding);
}

// The check names the earlier of two equal bindings; for a one-slot change the page must hear of the
// other action, never the one being changed.
ShortcutProblem name_other_action(ShortcutProblem problem, const ShortcutSet& next, std::size_t slot) {
  // If slots 1 and 4 hold the same keys and slot 1 is being changed, the check reports 1 and the
  // loop below replaces it with 4. If slot 4 is the one being changed, the reported 1 is already
  // the other action and is kept.
  auto* duplicate = std::get_if<ShortcutProblem::Duplicate>(&problem.kind);
  if (!duplicate || duplicate->slot != slot) return problem;
  const auto mine = canonical(next.bindings[slot]);
  for (std::size_t other = 0; other < core::kShortcutSlots; ++other) {
    if (other != slot && mine && canonical(next.bindings[other]) == mine) {
      duplicate->slot = static_cast<std::uint8_t>(other);
      break;
    }
  }
  return problem;
}

// A binding that takes the click-through exit key releases it from the pins.
void hand_through_key_to_binding(App& app, const ShortcutSet& next) {
  if (!core::slot_using_through_key(next)) return;
  // The exchange lets one caller do the release, even if two arrive together. unregister_shortcuts
  // takes a whole set, so the key travels in slot 0 of a temporary one; the slot number has no
  // meaning here.
  if (app.data.core.through_key_registered.exchange(false)) {
    ShortcutSet through;
    through.bindings[0] = std::string(core::kClickThroughKey);
    core::unregister_shortcuts(app, through);
    log_shortcut(core::OpsFields().text("action", "through").text("stage", "handed-to-binding"));
  }
  // Cleared even when the key was not registered, so no press of it stays recorded as held once
  // the binding owns the key.
  app.data.core.through_key_held = false;
}

void show_tray_accelerators(App& app, const ShortcutSet& set) {
  if (!core::tray_items_recorded(app)) return;
  for (std::size_t slot = 0; slot < core::kShortcutSlots; ++slot) {
    (void)core::set_tray_item_accelerator(app, core::tray_item_for_slot(slot), set.bindings[slot]);
  }
}

Result<Reply> set_launch_at_login(CommandContext& ctx, bool enabled) {
  App& app = ctx.app;
  if (!app.platform.login_item) return fail("launch at login is not available on this desktop");
  // The call returns the resulting state, and that value is logged instead of the requested one.
  auto state = apply_launch_at_login(*app.platform.login_item, enabled);
  if (!state) {
    core::write_ops_event("login-item", core::OpsFields().text("action", "set").flag("ok", false).text("error", state.error()));
    return fail(state.error());
  }
  core::write_ops_event("login-item", core::OpsFields().text("action", "set").flag("ok", true).flag("value", *state));
  return Reply::json(current_settings_view(app));
}

Result<Reply> set_shortcut(CommandContext& ctx, const std::string& action, const std::optional<std::string>& combination) {
  const std::optional<std::size_t> slot = core::parse_shortcut_action(action);
  if (!slot) return fail("unknown shortcut: " + action);
  App& app = ctx.app;
  // Starting from the live set leaves the other slots as they are. A missing or all-blank
  // combination unbinds the slot: "  " is treated like no value.
  ShortcutSet next = core::clone_shortcut_set(app.data.core.shortcuts.get());
  const bool blank = !combination || trim_white_space(*combination).empty();
  next.bindings[*slot] = blank ? std::nullopt : combination;
  if (auto done = apply_shortcut_set(app, next, *slot); !done) return fail(core::format_shortcut_problem(done.error()));
  return Reply::json(current_settings_view(app));
}

// Registers the live set again after a hold. A binding that fails is reported, and every other binding
// is still registered: a failure never leaves all global shortcuts off while the settings show them.
core::ShortcutResult<> register_after_hold(App& app, const ShortcutSet& live) {
  // Keeps the first failure and goes on. If slots 1 and 3 fail, slot 1 is reported and slot 4 is
  // still registered.
  std::optional<ShortcutProblem> first;
  for (std::size_t slot = 0; slot < core::kShortcutSlots; ++slot) {
    const auto& binding = live.bindings[slot];
    if (!binding || trim_white_space(*binding).empty()) continue;
    if (auto done = core::install_shortcut_handler(app, slot, *binding); !done && !first) {
      first = ShortcutProblem{ShortcutProblem::Register{*binding, done.error(), static_cast<std::uint8_t>(slot)}};
    }
  }
  if (first) return std::unexpected(*first);
  return {};
}

Result<Reply> set_shortcut_capture(CommandContext& ctx, bool active) {
  App& app = ctx.app;
  if (ctx.window_label != kSettingsWindow) return fail("only the settings window records shortcuts");
  const std::uint64_t round = app.next_round();
  core::AppData& data = app.data;
  if (active) {
    // The pause is tested first, so a hold refused for that reason leaves the capture flag unset,
    // and the later release then returns early as well. A second hold in a row finds the flag set
    // and does nothing.
    if (data.core.shortcuts_paused.load() || data.core.shortcut_capture_active.exchange(true)) return Reply::null();
    const ShortcutSet live = core::clone_shortcut_set(data.core.shortcuts.get());
    log_shortcut(core::OpsFields().text("action", "capture-hold").flag("held", true).number("round", round).text("stage", "release-begin"));
    core::unregister_shortcuts(app, live);
    core::sync_click_through_shortcut(app);
    log_shortcut(core::OpsFields().text("action", "capture-hold").flag("held", true).flag("ok", true).number("round", round).text("stage", "ok"));
    return Reply::null();
  }
  // A release without a hold changes nothing, so the page may send it more than once.
  if (!data.core.shortcut_capture_active.exchange(false)) return Reply::null();
  log_shortcut(core::OpsFields().text("action", "capture-hold").flag("held", false).number("round", round).text("stage", "restore-begin"));
  // Shortcuts paused during the recording stay unregistered; only the capture flag is cleared.
  if (data.core.shortcuts_paused.load()) {
    log_shortcut(core::OpsFields().text("action", "capture-hold").flag("held", false).flag("ok", true).number("round", round).text("stage", "skipped-paused"));
    return Reply::null();
  }
  const ShortcutSet live = core::clone_shortcut_set(data.core.shortcuts.get());
  // A rebind made during the hold may already have registered its set through apply_shortcut_set,
  // so the keys are released before each one is registered again.
  core::unregister_shortcuts(app, live);
  auto done = register_after_hold(app, live);
  core::sync_click_through_shortcut(app);
  if (done) {
    log_shortcut(core::OpsFields().text("action", "capture-hold").flag("held", false).flag("ok", true).number("round", round).text("stage", "restore-ok"));
    return Reply::null();
  }
  log_shortcut(core::OpsFields().text("action", "capture-hold").flag("held", false).flag("ok", false).number("round", round).text("stage", "restore-fail"));
  core::reject_shortcut(app, done.error());
  return fail(core::format_shortcut_problem(done.error()));
}

Result<Reply> capture_shortcut(CommandContext& ctx) {
  // Reads slot 0 from the stored preferences, not from the live set, so a stored binding that is
  // not live is still returned.
  const std::optional<std::string> stored = ctx.app.data.core.prefs.lock()->shortcuts.bindings[0];
  return core::respond_optional_string(stored);
}

}  // namespace

ShortcutSet merge_stored_bindings(const ShortcutSet& stored, const ShortcutSet& live, const ShortcutSet& next,
                                  std::size_t slot) {
  auto bound = [](const std::optional<std::string>& b) { return b && !trim_white_space(*b).empty(); };
  ShortcutSet merged;
  // Marks the slots filled from the file instead of from `next`; only these may be dropped again
  // below.
  std::array<bool, core::kShortcutSlots> carried{};
  for (std::size_t s = 0; s < core::kShortcutSlots; ++s) {
    if (bound(next.bindings[s])) {
      merged.bindings[s] = next.bindings[s];
    } else if (s != slot && !bound(live.bindings[s])) {
      merged.bindings[s] = stored.bindings[s];
      carried[s] = merged.bindings[s].has_value();
    }
  }
  for (std::size_t s = 0; s < core::kShortcutSlots; ++s) {
    if (!carried[s]) continue;
    const auto mine = canonical(merged.bindings[s]);
    for (std::size_t other = 0; other < core::kShortcutSlots && mine; ++other) {
      // With B stored for slot 1 but not live, binding slot 0 to B first carries B into slot 1,
      // then finds it in slot 0 of `next` and clears slot 1. The new binding wins.
      if (other != s && canonical(next.bindings[other]) == mine) {
        merged.bindings[s].reset();
        break;
      }
    }
  }
  return merged;
}

Status save_shortcut_bindings(App& app, const ShortcutSet& next, std::optional<std::size_t> slot) {
  const ShortcutSet live = core::clone_shortcut_set(app.data.core.shortcuts.get());
  // The lock is held through the file write, so no other change to the preferences can slip in
  // between the copy and its return to memory.
  auto prefs = app.data.core.prefs.lock();
  core::Prefs copy = *prefs;
  copy.shortcuts = slot ? merge_stored_bindings(prefs->shortcuts, live, next, *slot) : next;
  // On failure the preferences in memory keep their old bindings and record just the problem, so
  // memory does not run ahead of the file.
  if (auto saved = core::save_prefs(copy.config_path, copy); !saved) {
    prefs->save_problem = saved.error();
    return saved;
  }
  copy.save_problem.reset();
  *prefs = std::move(copy);
  return {};
}

core::ShortcutResult<> apply_shortcut_set(App& app, const ShortcutSet& next, std::optional<std::size_t> slot) {
  const ShortcutSet old = core::clone_shortcut_set(app.data.core.shortcuts.get());
  if (auto checked = core::check_shortcut_text(next); !checked) {
    return std::unexpected(slot ? name_other_action(checked.error(), next, *slot) : checked.error());
  }
  // Runs before the registration below, because the key would otherwise still be registered for
  // the pins when the binding asks for it.
  hand_through_key_to_binding(app, next);
  // While paused, the set is saved and made live without touching the system registration.
  if (app.data.core.shortcuts_paused.load()) {
    if (auto saved = save_shortcut_bindings(app, next, slot); !saved) {
      return std::unexpected(ShortcutProblem{ShortcutProblem::NotSaved{saved.error()}});
    }
  } else {
    if (auto registered = core::register_shortcuts(app, old, next); !registered) return registered;
    // A set that cannot be saved is swapped back for the old one, so the registered keys, the live
    // set and the file still agree with each other.
    if (auto saved = save_shortcut_bindings(app, next, slot); !saved) {
      (void)core::register_shortcuts(app, next, old);
      return std::unexpected(ShortcutProblem{ShortcutProblem::NotSaved{saved.error()}});
    }
  }
  // Replaced only after saving succeeded. The click-through sync below gets no set as an argument,
  // so the live one has to be current by then.
  app.data.core.shortcuts.set(next);
  show_tray_accelerators(app, next);
  core::sync_click_through_shortcut(app);
  log_shortcut(core::OpsFields().text("action", "rebind").flag("ok", true));
  return {};
}

Status add_shortcut_commands(core::CommandRegistry& registry) {
  // The list is built before the loop starts, so all four registrations are attempted, and the
  // first failure in this order is returned.
  for (Status added : {registry.add("set_launch_at_login", &set_launch_at_login), registry.add("set_shortcut", &set_shortcut),
                       registry.add("set_shortcut_capture", &set_shortcut_capture),
                       registry.add("capture_shortcut", &capture_shortcut)}) {
    if (!added) return added;
  }
  return {};
}

}  // namespace tovenix::settings
