#pragma once
// The settings window's commands: the state record, the three option setters, restoring the defaults
// and the page's own close; and the state reply every other settings command answers with.

#include <string>

#include "base/result.h"
#include "core/app.h"
#include "core/dispatcher.h"
#include "settings/settings_view.h"

namespace tovenix::settings {

// The state JSON from settings in force (read under the prefs lock by the caller), the live bindings and
// the update status. Reads the login entry itself; an unreadable entry shows as off.
std::string build_settings_view(core::App& app, const core::Prefs& prefs, const core::ShortcutSet& live,
                                const UpdateStatus& status);

// The state as it is now: bindings first, then the prefs lock with the status inside it.
std::string current_settings_view(core::App& app);

// Sets the settings window's title, which follows the interface language.
void retitle_language_windows(core::App& app);

Status add_settings_commands(core::CommandRegistry& registry);

// Restores a scope; exposed for tests of the did-not-reset list. Answers {state, error}.
Result<core::Reply> restore_defaults(core::CommandContext& ctx, const std::string& scope);

}  // namespace tovenix::settings
