#pragma once
// The six app actions that the global shortcuts and the tray menu start. They reach the subsystems
// above the core through their interfaces on `App`; an absent subsystem writes one "unavailable" line
// naming the entry, and the action does nothing else.

#include <cstddef>
#include <string>
#include <string_view>

#include "capture/capture_service.h"
#include "core/app.h"
#include "core/unavailable.h"

namespace tovenix::core {

// Runs the action of one slot (0 capture, 1 pin from clipboard, 2 restore last pin, 3 close all pins,
// 4 show or hide all pins, 5 open settings). Every failure is handled inside. Runs on the main thread.
void run_app_action(App& app, std::size_t slot);

// show_hint and show_notice of the capture subsystem, or the "unavailable" line without it.
void show_hint_or_note(App& app, std::string message);
void show_notice_or_note(App& app, capture::Notice notice);

}  // namespace tovenix::core
