#pragma once
// The update commands: the check, the update panel, its download and the installer. Each works through
// the one update service; the handlers live beside the work they start (update_panel.cpp: the check,
// the panel and the download; update_install.cpp: the installer).

#include "base/result.h"
#include "core/dispatcher.h"
#include "settings/update_service.h"

namespace tovenix::settings {

// Checks now; answers the settings state with the check's outcome.
Result<core::Reply> check_for_updates(core::CommandContext& ctx, UpdateService& service);
// The update panel as it stands, or null.
Result<core::Reply> update_panel_state(core::CommandContext& ctx, UpdateService& service);
// Offers the available update's download (or says why it cannot be installed here); null when none.
Result<core::Reply> open_update_panel(core::CommandContext& ctx, UpdateService& service);
// Starts downloading the offered update; answers the update panel (never an error of its own).
Result<core::Reply> confirm_update_download(core::CommandContext& ctx, UpdateService& service);
// Stops a running download and drops what it fetched.
Result<core::Reply> cancel_update_download(core::CommandContext& ctx, UpdateService& service);
// Closes the panel and drops a downloaded package.
Result<core::Reply> dismiss_update_panel(core::CommandContext& ctx, UpdateService& service);
// Starts the checked installer of the downloaded package, unless work would be lost.
Result<core::Reply> confirm_update_install(core::CommandContext& ctx, UpdateService& service);

Status add_update_commands(core::CommandRegistry& registry, UpdateService& service);

}  // namespace tovenix::settings
