#pragma once
// Turning the committed selection into output: the clipboard copy after every commit and mark change,
// the copy and save commands, and the earlier clipboard content a capture may put back when it closes.

#include <memory>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "capture/capture_state.h"
#include "core/app.h"
#include "core/dispatcher.h"
#include "picture/clipboard_writer.h"

namespace tovenix::platform {
class Clipboard;
}

namespace tovenix::capture {

inline constexpr std::string_view kNoSelectionText = "Copy a region before saving.";

// The largest earlier clipboard picture a capture keeps for its put-back; a bigger one (it comes from
// another program and could be any size) counts as nothing.
inline constexpr std::uint64_t kMaxEarlierPixels = 100'000'000;

// What the clipboard holds now, as a capture keeps it for its put-back: a PNG picture, else a file
// list, else a non-empty text, else nothing. Waits on the clipboard's owner, so it must not run under
// a lock that other commands take.
EarlierClipboard read_earlier_clipboard(platform::Clipboard& clipboard);

// The earlier clipboard content, read now when the session has not taken it yet (and the long-edit
// window is closed); none otherwise. Called before the "session" lock is taken for a render, because
// reading another program's clipboard keeps the main loop running while it waits.
std::optional<EarlierClipboard> prefetch_earlier_clipboard(core::App& app);

// Renders the selection with its marks, puts it on the clipboard and keeps its PNG. The caller holds
// the "session" lock and passes the session it guards, with what prefetch_earlier_clipboard read.
// Main thread.
Status render_current_capture(CaptureSession& session, core::App& app, std::optional<EarlierClipboard> earlier);

// Records the session's own clipboard write of `copied`: the clipboard's sequence number, the picture
// as the session's last, and the clip file the clipboard now lists in place of the one its earlier
// write listed, which is removed. The caller holds the "session" lock.
void note_clipboard_write(CaptureSession& session, picture::CapturePut put,
                          std::shared_ptr<const picture::CopiedPicture> copied);

// Removes the session's clip file at its end unless the clipboard still holds the session's last write,
// which names it: a capture leaves no clip file that nothing lists.
void release_clip_file(const CaptureSession& session, const platform::Clipboard* clipboard);

// The command `copy_current` (task): the selection with its marks onto the clipboard, unless the
// capture it started in has ended meanwhile.
Result<core::Reply> copy_current(core::App& app);

// The command `save_png` (main thread): the selection with its marks into a PNG file the user picks.
// True when saved, false when the dialog was cancelled.
Result<core::Reply> save_png(core::App& app, std::string_view window_label);

}  // namespace tovenix::capture
