#pragma once
// A recording that an earlier run left unfinished (the program was killed during a take) is moved into
// the save folder before this run's first recording could overwrite it (record/record_start.h). Nobody
// saved it, so the user is told where it went in a notice that stays until dismissed, with the folder
// and a button that opens it: a program started at login may find the file before anyone looks at the
// screen. The notice waits while a capture is open, for a notice closes the open capture.

#include <filesystem>

#include "base/result.h"

namespace tovenix::core {
class App;
}

namespace tovenix::record {

// Announces the recording kept as `kept`. Any thread; the notice goes up on the main thread once no
// capture is open.
void announce_rescued_recording(core::App& app, const std::filesystem::path& kept);

// Opens the folder the rescued recording was kept in with the desktop's file manager. Fails when this
// run kept none or the file manager cannot be started.
Status open_rescued_recording_folder(core::App& app);

}  // namespace tovenix::record
