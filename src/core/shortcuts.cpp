/*
 * Checks, registers, releases and reports the global shortcuts. Registrations and releases go
 * through run_on_main_for_outcome, which carries the work to the main thread and brings its
 * outcome back, so a caller on another thread blocks until there is an answer or the time ends. A
 * change of bindings releases the old set, installs the new one and puts the old one back when a
 * binding fails. Pausing gives up the registrations but keeps the bindings in
 * app.data.core.shortcuts for the resume. The click-through key lives outside the six slots and
 * has its own flags in the core state.
 */
#include "core/shortcuts.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "base/i18n_message.h"
#include "core/app_actions.h"
#include "core/main_thread.h"
#include "core/ops_fields.h"
#include "core/ops_log.h"
#include "core/shortcut_text.h"
#include "core/tray_menu.h"

namespace tovenix::core {
namespace {

constexpr std::string_view kReceivingOnClosedChannel = "receiving on a closed channel";

// Combinations the desktop keeps for itself, in canonical form (besides any with the Super key).
constexpr std::array<std::string_view, 4> kReservedCombinations = {"F12", "alt+F4", "alt+TAB", "PRINTSCREEN"};

std::string_view action_id(std::size_t slot) { return kShortcutActionIds[slot]; }

void write_shortcut_line(std::string_view action, const OpsFields& rest) {
  write_ops_event("shortcut", OpsFields().text("action", action).append(rest));
}

// The hand-over between a thread that waits and the main thread that works.
struct Handoff {
  // Guards the three fields below and stays held while the work runs.
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<Status> outcome;
  // Set by the waiter when its time is up; work that starts later sees it and does nothing.
  bool abandoned = false;
  bool dropped = false;
};

// Lives inside the posted work: when the work is destroyed without having run, the waiter learns it at
// once instead of waiting out its time.
struct DropWatch {
  explicit DropWatch(std::shared_ptr<Handoff> h) : handoff(std::move(h)) {}
  DropWatch(const DropWatch&) = delete;
  DropWatch& operator=(const DropWatch&) = delete;
  ~DropWatch() {
    // Work that started answers through the outcome, so there is nothing to report here.
    if (ran) return;
    std::lock_guard lock(handoff->mutex);
    handoff->dropped = true;
    handoff->answered.notify_all();
  }
  std::shared_ptr<Handoff> handoff;
  bool ran = false;
};

std::uint8_t slot_byte(std::size_t slot) { return static_cast<std::uint8_t>(slot); }

void release_hotkey(App& app, std::string_view text) {
  auto combination = platform::parse_key_combination(text);
  // install_hotkey refuses a text that does not parse, so such a binding has no registration to
  // release.
  if (!combination) return;
  (void)run_on_main_for_outcome(app, [&app, combination = std::move(*combination)] {
    return app.platform.hotkeys->unregister_hotkey(combination);
  });
}

void handle_through_key(App& app, platform::KeyState state) {
  app.pins->handle_click_through_shortcut(state == platform::KeyState::Pressed);
}

struct RollbackFailure {
  std::size_t slot;
  std::string combination;
  std::string error;
};

// With the text "busy" and a failure of slot 1, "Alt+W", with the error "taken", the result is
// "busy; rollback pinFromClipboard (Alt+W) failed: taken".
std::string rollback_error_text(std::string text, const std::vector<RollbackFailure>& failures) {
  for (const RollbackFailure& failure : failures) {
    if (!text.empty()) text += "; ";
    text += "rollback " + std::string(action_id(failure.slot)) + " (" + failure.combination +
            ") failed: " + failure.error;
  }
  return text;
}

}  // namespace

// ---- checks and texts ----

ShortcutResult<> check_shortcut_text(const ShortcutSet& set) {
  std::vector<std::pair<std::string, std::size_t>> seen;
  for (std::size_t slot = 0; slot < kShortcutSlots; ++slot) {
    const auto& binding = set.bindings[slot];
    if (!binding) continue;
    const auto canonical = normalize_shortcut_text(*binding);
    // A text without a canonical form passes this check; whether it can be used is settled when it
    // is registered.
    if (!canonical) continue;
    // The prefix test is enough because cmd comes first in the canonical form: "Shift+Win+s"
    // becomes "cmd+shift+S". The list is compared as whole texts, so F12 is reserved while
    // ctrl+F12 is not.
    const bool reserved = canonical->starts_with("cmd+") ||
                          std::ranges::find(kReservedCombinations, *canonical) != kReservedCombinations.end();
    if (reserved) return std::unexpected(ShortcutProblem{ShortcutProblem::Reserved{*binding}});
    for (const auto& [text, earlier] : seen) {
      // Names the slot that had the combination first: with "Alt+W" in slot 1 and "ALT + w" in
      // slot 3, the problem carries slot 1.
      if (text == *canonical) return std::unexpected(ShortcutProblem{ShortcutProblem::Duplicate{slot_byte(earlier)}});
    }
    seen.emplace_back(*canonical, slot);
  }
  return {};
}

std::string format_shortcut_problem(const ShortcutProblem& problem) {
  struct Format {
    std::string operator()(const ShortcutProblem::Duplicate& p) const {
      return build_i18n_message("hint.shortcut.duplicate", I18nParam{"user", action_id(p.slot)});
    }
    std::string operator()(const ShortcutProblem::Reserved&) const {
      return build_i18n_message("hint.shortcut.reserved.win");
    }
    std::string operator()(const ShortcutProblem::Register& p) const {
      return build_i18n_message("hint.shortcut.register", std::nullopt, p.error);
    }
    std::string operator()(const ShortcutProblem::NotSaved& p) const {
      return build_i18n_message("hint.shortcut.not-saved", std::nullopt, p.detail);
    }
  };
  // std::visit needs an overload for each kind, so a new kind of problem does not compile until it
  // has a text here.
  return std::visit(Format{}, problem.kind);
}

std::string describe_shortcut_bindings(const ShortcutSet& set) {
  std::string out;
  for (std::size_t slot = 0; slot < kShortcutSlots; ++slot) {
    if (slot > 0) out += ' ';
    out += action_id(slot);
    out += '=';
    out += set.bindings[slot] ? *set.bindings[slot] : "none";
  }
  return out;
}

std::optional<std::size_t> slot_using_through_key(const ShortcutSet& set) {
  // Two empty optionals compare equal, so kClickThroughKey must have a canonical form, or a
  // binding without one would count as a match.
  const auto through = normalize_shortcut_text(kClickThroughKey);
  for (std::size_t slot = 0; slot < kShortcutSlots; ++slot) {
    const auto& binding = set.bindings[slot];
    if (binding && normalize_shortcut_text(*binding) == through) return slot;
  }
  return std::nullopt;
}

// ---- registration ----

Status run_on_main_for_outcome(App& app, std::function<Status()> work) {
  // Waiting here on the main thread would block the very loop that has to run the posted work.
  if (app.on_main_thread()) return work();
  auto handoff = std::make_shared<Handoff>();
  auto watch = std::make_shared<DropWatch>(handoff);
  auto posted = app.platform.main_loop->post([watch, work = std::move(work)] {
    watch->ran = true;
    Handoff& h = *watch->handoff;
    // The lock is held while the work runs: a waiter whose time ends meanwhile waits for the outcome
    // rather than reporting a failure for work that then succeeds.
    std::lock_guard lock(h.mutex);
    // The waiter has already reported a time-out, and running now would register or release a key
    // behind its caller's back.
    if (h.abandoned) return;
    h.outcome = work();
    h.answered.notify_all();
  });
  // Gives up this function's share, so that the watch dies together with the posted work. If it
  // were kept, dropped work would go unnoticed until the time ran out.
  watch.reset();
  if (!posted) return fail(posted.error());
  std::unique_lock lock(handoff->mutex);
  // The condition is tested before the first wait, so an answer that came before the lock was
  // taken is not missed.
  handoff->answered.wait_for(lock, kMainThreadWait, [&] { return handoff->outcome || handoff->dropped; });
  if (handoff->outcome) return *handoff->outcome;
  if (handoff->dropped) return fail(std::string(kReceivingOnClosedChannel));
  // Set under the lock that the last test of the outcome used, so the work has either finished by
  // then or will see the flag.
  handoff->abandoned = true;
  return fail(kTimedOutWaiting);
}

Status install_hotkey(App& app, std::string_view text, platform::HotkeyHandler handler, platform::HotkeyInput input) {
  // Parsed on the calling thread, so a bad text fails without a trip to the main thread.
  auto combination = platform::parse_key_combination(text);
  if (!combination) return fail(combination.error());
  return run_on_main_for_outcome(app, [&app, combination = std::move(*combination), handler = std::move(handler), input] {
    return app.platform.hotkeys->register_hotkey(combination, handler, input);
  });
}

void on_shortcut_pressed(App& app, std::size_t slot, platform::KeyState state) {
  // The release of the key arrives here too and is ignored, so one press runs the action once.
  if (state == platform::KeyState::Pressed) run_app_action(app, slot);
}

Status install_shortcut_handler(App& app, std::size_t slot, std::string_view text) {
  // Goes by the action id rather than the slot number, so it follows the id table if the order
  // changes.
  const bool capture = action_id(slot) == "capture";
  return install_hotkey(
      app, text, [&app, slot](platform::KeyState state) { on_shortcut_pressed(app, slot, state); },
      capture ? platform::HotkeyInput::HeldUntilReleased : platform::HotkeyInput::Flows);
}

void unregister_shortcuts(App& app, const ShortcutSet& set) {
  for (const auto& binding : set.bindings) {
    if (binding) release_hotkey(app, *binding);
  }
}

ShortcutResult<> register_shortcuts(App& app, const ShortcutSet& old, const ShortcutSet& next) {
  // Releasing first frees a combination that moves from one slot to another, as when two slots
  // swap their bindings.
  unregister_shortcuts(app, old);
  std::optional<ShortcutProblem::Register> failed;
  for (std::size_t slot = 0; slot < kShortcutSlots && !failed; ++slot) {
    const auto& binding = next.bindings[slot];
    if (!binding) continue;
    if (auto done = install_shortcut_handler(app, slot, *binding); !done) {
      write_shortcut_line("register",
                          OpsFields().flag("ok", false).text("combination", *binding).text("error", done.error()));
      failed = ShortcutProblem::Register{*binding, done.error(), slot_byte(slot)};
    }
  }
  if (!failed) return {};

  // Takes back the slots installed before the failure. Slots that were not reached are released as
  // well, which does no harm to the result because release outcomes are ignored.
  unregister_shortcuts(app, next);
  std::vector<RollbackFailure> rollback;
  // Unlike the loop above, this one goes on after a failure, to bring back as many old bindings as
  // possible.
  for (std::size_t slot = 0; slot < kShortcutSlots; ++slot) {
    const auto& binding = old.bindings[slot];
    if (!binding) continue;
    if (auto done = install_shortcut_handler(app, slot, *binding); !done) {
      write_shortcut_line("rollback",
                          OpsFields().flag("ok", false).text("combination", *binding).text("error", done.error()));
      rollback.push_back({slot, *binding, done.error()});
    }
  }
  // A slot that could not be brought back has no working shortcut, so its tray item loses the
  // accelerator.
  if (tray_items_recorded(app)) {
    for (const RollbackFailure& failure : rollback) {
      (void)set_tray_item_accelerator(app, tray_item_for_slot(failure.slot), std::nullopt);
    }
  }
  // The first error stays in front and the rollback errors follow it, so one message tells the
  // whole story.
  failed->error = rollback_error_text(std::move(failed->error), rollback);
  return std::unexpected(ShortcutProblem{std::move(*failed)});
}

void reject_shortcut(App& app, const ShortcutProblem& problem) {
  std::optional<std::string> combination;
  // Duplicate and NotSaved carry no combination, so for them it stays empty.
  if (const auto* reserved = std::get_if<ShortcutProblem::Reserved>(&problem.kind)) combination = reserved->combination;
  if (const auto* registered = std::get_if<ShortcutProblem::Register>(&problem.kind)) {
    combination = registered->combination;
  }
  const std::string message = format_shortcut_problem(problem);
  write_shortcut_line("reject", OpsFields().maybe_text("combination", combination).text("error", message));
  show_hint_or_note(app, message);
}

void report_shortcut_failures(App& app, const std::vector<ShortcutFailure>& failures) {
  for (std::size_t i = 0; i < failures.size(); ++i) {
    const ShortcutFailure& failure = failures[i];
    // Keeps the index into the id table in range; a slot number that is too large is reported as
    // slot 0.
    const std::size_t slot = failure.slot < kShortcutSlots ? failure.slot : 0;
    write_shortcut_line("install-failed", OpsFields()
                                              .text("action_id", action_id(slot))
                                              .text("combination", failure.combination)
                                              .text("error", failure.error));
    // Each failure is logged, but the user sees the first one only. install_shortcuts collects
    // them in slot order, so a failed capture binding is the one shown.
    if (i > 0) continue;
    if (slot != 0) {
      show_hint_or_note(app, build_i18n_message("hint.shortcut.register", std::nullopt, failure.error));
      continue;
    }
    // Slot 0 is the capture action: its error is also kept in the core state, and it gets a notice
    // instead of a hint.
    app.data.core.shortcut_error.set(failure.error);
    show_notice_or_note(app, capture::Notice{"error", build_i18n_message("notice.shortcut.register",
                                                                         I18nParam{"label", failure.combination},
                                                                         failure.error)});
  }
}

void toggle_global_shortcuts(App& app) {
  const bool paused = app.data.core.shortcuts_paused.load();
  // The same number goes into the begin and end lines of one toggle, which ties them together in
  // the log.
  const std::uint64_t round = app.next_round();
  const ShortcutSet current = clone_shortcut_set(app.data.core.shortcuts.get());
  if (paused) {
    write_shortcut_line("resume", OpsFields().number("round", round).text("stage", "restore-begin"));
    // The old set is empty because a pause left nothing registered. On failure there is thus
    // nothing to roll back, the slots installed so far are released and the paused flag stays set.
    if (auto done = register_shortcuts(app, ShortcutSet{}, current); !done) {
      write_shortcut_line("resume", OpsFields().flag("ok", false).number("round", round).text("stage", "restore-fail"));
      reject_shortcut(app, done.error());
    } else {
      // Has to change before the sync below, which reads the flag to decide whether the
      // click-through key is wanted.
      app.data.core.shortcuts_paused.exchange(false);
      sync_click_through_shortcut(app);
      write_shortcut_line("resume", OpsFields()
                                        .flag("ok", true)
                                        .number("round", round)
                                        .text("stage", "restore-ok")
                                        .text("bindings", describe_shortcut_bindings(current)));
    }
  } else {
    write_shortcut_line("pause", OpsFields().number("round", round).text("stage", "release-begin"));
    unregister_shortcuts(app, current);
    // Set before the sync, so that the click-through key is released along with the six slots.
    app.data.core.shortcuts_paused.exchange(true);
    sync_click_through_shortcut(app);
    write_shortcut_line("pause", OpsFields()
                                     .flag("ok", true)
                                     .number("round", round)
                                     .text("stage", "ok")
                                     .text("bindings", describe_shortcut_bindings(current)));
  }
  refresh_tray_menu(app);
}

void sync_click_through_shortcut(App& app) { sync_click_through_key(app, app.pins->any_click_through()); }

void sync_click_through_key(App& app, bool pin_click_through) {
  CoreState& core = app.data.core;
  const bool wanted = !core.shortcuts_paused.load() && !app.pins->pins_hidden() && pin_click_through;
  const bool registered = core.through_key_registered.load();
  if (wanted && !registered) {
    if (const auto slot = slot_using_through_key(clone_shortcut_set(core.shortcuts.get()))) {
      // Held means wanted but not registered here, because a slot has the combination or, further
      // down, because the registration failed.
      core.through_key_held = true;
      write_shortcut_line("through", OpsFields()
                                         .flag("registered", false)
                                         .text("stage", "held-by-binding")
                                         .text("binding", action_id(*slot)));
      return;
    }
    auto done = install_hotkey(app, kClickThroughKey,
                               [&app](platform::KeyState state) { handle_through_key(app, state); });
    // A failure leaves this false, so the next sync tries the registration again while the key is
    // still wanted.
    core.through_key_registered = done.has_value();
    core.through_key_held = !done.has_value();
    write_shortcut_line("through", OpsFields().flag("registered", done.has_value()).maybe_text(
                                       "error", done ? std::nullopt : std::optional<std::string>(done.error())));
    return;
  }
  if (!wanted && registered) {
    release_hotkey(app, kClickThroughKey);
    // Cleared whatever came of the release, since release_hotkey reports no outcome.
    core.through_key_registered = false;
  }
  core.through_key_held = false;
}

}  // namespace tovenix::core
