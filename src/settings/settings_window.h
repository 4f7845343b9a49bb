#pragma once
// The settings window: built on the first open request and then only hidden and shown again. Open
// requests are numbered; a hide marks every request made so far as hidden, so a request still waiting
// for the worker when the window is hidden is skipped.

#include "base/result.h"
#include "core/app.h"
#include "core/dispatcher.h"

namespace tovenix::settings {

// A request to open the window, from any thread: an existing window is shown again unless hidden since
// the request was made; else the request is handed to the opener worker, started unless it runs.
void open_settings_window(core::App& app);

// The opener worker: serves the newest pending request until none is left.
void show_settings_window(core::App& app);

// The window manager's close: the window is hidden, never destroyed.
void on_settings_close_request(core::App& app);

// `dismiss_settings`: the page's own close; hides the window like the window manager's close.
Result<core::Reply> dismiss_settings(core::CommandContext& ctx);

}  // namespace tovenix::settings
