#pragma once
// Notices: a small dialog window labelled "notice" (420 x 220) that takes the focus, shows a title, a
// text and one to three buttons, and stays until the user dismisses it. Like hints, the notice is
// stored before any window work starts, announced with "notice-updated" and read back by the view
// with `current_notice`.

#include <functional>
#include <string>
#include <string_view>

#include "capture/capture_state.h"
#include "core/event_table.h"
#include "frontend/window_labels.h"
#include "core/app.h"
#include "platform/webview_shell.h"

namespace tovenix::capture {

inline constexpr std::string_view kNoticeLabel = frontend::labels::kNotice;
inline constexpr std::string_view kNoticeUpdatedEvent = core::events::kNoticeUpdated;

// The options of a new notice window, centred on the monitor under the pointer when one is known.
platform::WindowOptions notice_window_options(core::App& app);

// {"kind": ..., "message": ...}, keys in that order.
std::string notice_json(const Notice& notice);

// The notice for an overlay window whose preparation failed.
Notice window_error_notice(std::string_view error);

// Closes any open capture overlay, stores the notice and gets it on screen. Any thread; reports nothing.
void show_notice(core::App& app, Notice notice);

// Clears the current notice and hides its window. Main thread.
void hide_notice(core::App& app);

}  // namespace tovenix::capture
