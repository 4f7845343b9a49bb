#pragma once
// The shortcut setters and the launch-at-login switch of the settings window.

#include <cstddef>
#include <optional>

#include "base/result.h"
#include "core/app.h"
#include "core/dispatcher.h"
#include "core/shortcuts.h"

namespace tovenix::settings {

// Checks, registers (with a rollback) and saves a changed set; `slot` is the one slot being changed, or
// none for the whole set. On success the set is live.
core::ShortcutResult<> apply_shortcut_set(core::App& app, const core::ShortcutSet& next, std::optional<std::size_t> slot);

// Writes the bindings of `next` to settings.conf; for one slot, bindings unbound in both sets keep what
// the file held, unless that now duplicates another binding.
Status save_shortcut_bindings(core::App& app, const core::ShortcutSet& next, std::optional<std::size_t> slot);

// The bindings settings.conf will hold for a one-slot change (pure part of the above).
core::ShortcutSet merge_stored_bindings(const core::ShortcutSet& stored, const core::ShortcutSet& live,
                                        const core::ShortcutSet& next, std::size_t slot);

Status add_shortcut_commands(core::CommandRegistry& registry);

}  // namespace tovenix::settings
