#pragma once
// Global shortcuts: the bindings of the six action slots (shortcut_set.h) as system-wide hot keys, their
// checks and the messages for their problems, registration of a whole set with a rollback to the old one,
// the report of bindings that failed at start-up, pausing and resuming from the tray, and the fixed
// click-through exit key (`kClickThroughKey`).
//
// The hot keys and the tray are main-thread services. Every operation here that talks to them does so on
// the main thread: at once when called there, otherwise handed to the main loop with a wait of at most
// 3 s (`run_on_main_for_outcome`), so a blocked main thread shows as a failure, never as a hang.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "core/app.h"
#include "core/shortcut_set.h"
#include "platform/global_hotkeys.h"

namespace tovenix::core {

// The key that takes a click-through pin out of click-through; registered only while it is wanted. It is
// the pin's own click-through key, F4, with modifiers the X server passes on (it keeps Ctrl+Alt+F-keys for
// switching virtual terminals) and that no reserved or default binding uses.
inline constexpr std::string_view kClickThroughKey = "Ctrl+Shift+F4";

// A failed check or registration of a set.
struct ShortcutProblem {
  // An earlier slot already uses the same combination.
  struct Duplicate {
    std::uint8_t slot = 0;
    bool operator==(const Duplicate&) const = default;
  };
  // The binding (as written) is one the desktop keeps for itself.
  struct Reserved {
    std::string combination;
    bool operator==(const Reserved&) const = default;
  };
  // The binding of `slot` could not be registered.
  struct Register {
    std::string combination;
    std::string error;
    std::uint8_t slot = 0;
    bool operator==(const Register&) const = default;
  };
  // New bindings could not be written to the settings file (made by the settings window).
  struct NotSaved {
    std::string detail;
    bool operator==(const NotSaved&) const = default;
  };

  std::variant<Duplicate, Reserved, Register, NotSaved> kind;
  bool operator==(const ShortcutProblem&) const = default;
};

template <class T = void>
using ShortcutResult = std::expected<T, ShortcutProblem>;

// One binding that failed at start-up.
struct ShortcutFailure {
  std::string combination;
  std::uint8_t slot = 0;
  std::string error;
  bool operator==(const ShortcutFailure&) const = default;
};

// ---- checks and texts (pure) ----

// Duplicate or Reserved for the first offending slot. A binding without a canonical form is skipped
// here: registering it fails later.
ShortcutResult<> check_shortcut_text(const ShortcutSet& set);

// The problem as an "i18n:" message for the page.
std::string format_shortcut_problem(const ShortcutProblem& problem);

// "capture=Alt+1 pinFromClipboard=Alt+W ..." with "none" for a slot without a binding.
std::string describe_shortcut_bindings(const ShortcutSet& set);

// The first slot whose binding means the same keys as the click-through key.
std::optional<std::size_t> slot_using_through_key(const ShortcutSet& set);

// ---- registration ----

// Runs `work` on the main thread and returns its outcome: at once on the main thread, else posted and
// waited for at most 3 s. Work that has not started when the wait ends never runs; work that is running
// then is waited for, so its outcome is never lost. Errors: the posting error's text, "timed out waiting
// on channel", "receiving on a closed channel" (the loop dropped the work unrun).
Status run_on_main_for_outcome(App& app, std::function<Status()> work);

// Registers one combination text with the hot-key service with `handler`, on the main thread.
Status install_hotkey(App& app, std::string_view text, platform::HotkeyHandler handler,
                      platform::HotkeyInput input = platform::HotkeyInput::Flows);

// The binding handler of a slot: a press runs the slot's action, a release nothing.
void on_shortcut_pressed(App& app, std::size_t slot, platform::KeyState state);

// Registers one binding of a slot with its binding handler. The capture's binding holds the user's
// input from its press until the capture lets it go (`GlobalHotkeys::release_held_input`): a drag begun
// at once then reaches the capture's overlay, however late a loaded machine hands the program the press.
Status install_shortcut_handler(App& app, std::size_t slot, std::string_view text);

// Releases every binding of the set; failures are ignored.
void unregister_shortcuts(App& app, const ShortcutSet& set);

// Puts `next` in force in place of `old`. When a binding of `next` fails, `old` is registered again and
// the problem (always Register) names the failed binding, followed by any binding of `old` that could
// not be registered again.
ShortcutResult<> register_shortcuts(App& app, const ShortcutSet& old, const ShortcutSet& next);

// Logs the problem ("shortcut" "reject") and shows it as a hint.
void reject_shortcut(App& app, const ShortcutProblem& problem);

// Logs each start-up failure; the first is shown as a hint, or for the capture binding as a notice with
// its error kept as the "shortcut error".
void report_shortcut_failures(App& app, const std::vector<ShortcutFailure>& failures);

// The tray's pause and resume of every global shortcut.
void toggle_global_shortcuts(App& app);

// Registers or releases the click-through key to match the current state.
void sync_click_through_shortcut(App& app);
// The same, with whether some pin is click-through already known.
void sync_click_through_key(App& app, bool pin_click_through);

}  // namespace tovenix::core
