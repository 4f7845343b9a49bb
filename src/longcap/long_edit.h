#pragma once
// The long-edit window: the stitched picture moves into the capture session as its whole picture and
// selection, the overlay goes off the screen, and the "long-edit" window shows the capture view in
// editor mode on it (marks, copy, save, pin and text recognition work there as on a selection).

#include <functional>
#include <memory>

#include "base/result.h"
#include "core/app.h"
#include "longcap/long_session.h"

namespace tovenix::longcap {

inline constexpr const char* kNothingStitchedText = "Nothing is stitched yet.";

// `open_long_edit`; the window is shown by an opener thread that `start_thread` starts. Main thread.
Status open_long_edit(core::App& app, LongSession& session, const std::function<void(std::function<void()>)>& start_thread);
// The opener thread's body: waits until long capture is idle, then shows the window (made at four
// fifths of the primary monitor, centred on it) and tells its page the picture is there.
void show_long_edit_window(core::App& app);
// `close_long_edit`, and the window manager's close of the window: drops the session unless a new
// capture is open, and closes the window. The clipboard is left alone. Main thread.
void close_long_edit(core::App& app);

}  // namespace tovenix::longcap
