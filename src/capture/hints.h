#pragma once
// Hints: one-line toasts in a small borderless, transparent, always-on-top window labelled "hint" that
// appears low on the monitor under the pointer, takes no focus and hides 2.2 s after the newest hint appeared on it
// (after the window went on the screen, when it was hidden before).
// The text is stored before any window work starts and announced with "hint-updated", and the view
// asks for it with `current_hint` when it starts, so a view created after the event still shows it.

#include <chrono>
#include <string>
#include <string_view>

#include "core/event_table.h"
#include "frontend/window_labels.h"
#include "core/app.h"
#include "platform/webview_shell.h"

namespace tovenix::capture {

inline constexpr std::string_view kHintLabel = frontend::labels::kHint;
inline constexpr std::string_view kHintUpdatedEvent = core::events::kHintUpdated;
inline constexpr std::chrono::milliseconds kHintHideDelay{2200};

platform::WindowOptions hint_window_options(core::App& app);

// Stores `message` as the current hint and gets it on screen. Any thread; reports nothing.
void show_hint(core::App& app, std::string message);

// Hides the toast when `generation` is still the newest hint. Main thread.
void hide_hint_if_current(core::App& app, std::uint64_t generation);

}  // namespace tovenix::capture
