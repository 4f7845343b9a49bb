#pragma once
// The six app actions that the global shortcuts and the tray menu start, and the way the core reaches
// the subsystems above it: through the entries of `SubsystemServices`. An entry that is empty belongs to a
// subsystem this build lacks; the call then writes one "unavailable" line naming the entry and does
// nothing else.

#include <cstddef>
#include <string>
#include <string_view>

#include "capture/capture_state.h"
#include "core/app.h"

namespace tovenix::core {

// Runs the action of one slot (0 capture, 1 pin from clipboard, 2 restore last pin, 3 close all pins,
// 4 show or hide all pins, 5 open settings). Every failure is handled inside. Runs on the main thread.
void run_app_action(App& app, std::size_t slot);

// Writes "unavailable" with "service" the entry's name and, when the entry was asked to show an
// "i18n:" message, "key" that message's key.
void note_missing_service(std::string_view entry, std::string_view message = {});

// show_hint and show_notice of the capture subsystem, or the "unavailable" line without it.
void show_hint_or_note(App& app, std::string message);
void show_notice_or_note(App& app, capture::Notice notice);

}  // namespace tovenix::core
