#pragma once
// Plain data the capture subsystem keeps in the managed state. No logic here, so the core can hold it
// without depending on capture code. Only capture's own code and the assembly of `AppData` include it:
// the other modes reach the open capture through capture/capture_service.h.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/geometry.h"
#include "base/change_signal.h"
#include "base/lock.h"
#include "capture/capture_service.h"
#include "capture/captured_image.h"
#include "capture/grab_types.h"
#include "picture/clip_format.h"
#include "marks/mark.h"

namespace tovenix::picture {
class CopiedPicture;
}

namespace tovenix::capture {

// Hand-over from a request to show a hint or notice to the window's worker.
template <class Pending>
struct WindowSlot {
  std::optional<Pending> pending;
  std::uint64_t generation = 0;
  bool worker_running = false;
};
using HintSlot = WindowSlot<std::string>;
using NoticeSlot = WindowSlot<Notice>;

// Physical rectangle of the second screen while the overlay spans it.
using OverlaySpan = DesktopRect;

// What the clipboard held before a capture first wrote it, for the put-back when the capture closes
// without keeping its copy.
struct ClipboardNotTaken {};
struct ClipboardHeldNothing {};
struct EarlierText {
  std::string utf8;
};
struct EarlierImage {
  std::string png;
};
// A file list (what a file manager's copy leaves) would otherwise be lost to a plain cancel.
struct EarlierFiles {
  std::vector<std::filesystem::path> paths;
};
using EarlierClipboard = std::variant<ClipboardNotTaken, ClipboardHeldNothing, EarlierText, EarlierImage, EarlierFiles>;

// The logical rectangle of the captured monitor.
using MonitorRect = LogicalRect;

struct FrameSize {
  std::uint32_t width = 0, height = 0;
};

// The clipboard write of the session's last change: the clipboard's change count right after it and the
// format it was written in. While the clipboard still shows that count and the format is still chosen,
// the clipboard holds the selection with its marks as they are, and a copy has nothing to write.
struct ChangeCopy {
  std::uint64_t sequence = 0;
  picture::ClipFormat copy_as = picture::ClipFormat::Png;
};

// Everything one open capture owns, from the moment its frame is installed until the overlay closes.
struct CaptureSession {
  // The clipboard's change count right after the session's last own write; none before the first.
  std::optional<std::uint64_t> clipboard_seq;
  EarlierClipboard earlier_clipboard = ClipboardNotTaken{};
  // The frozen monitor frame, physical pixels. Shared, never copied, with the overlay window, which
  // paints the same picture beneath its page.
  std::shared_ptr<const CapturedImage> image = std::make_shared<const CapturedImage>();
  std::vector<marks::Mark> marks;      // drawing order
  std::vector<WindowTarget> targets;   // topmost first
  // The last picture the session put on the clipboard, whose PNG is made once, when first asked for.
  std::shared_ptr<const picture::CopiedPicture> last_png;
  // The clip file that the session's last own clipboard write listed. A newer write replaces the
  // clipboard's list and removes this file, and the session's end removes it unless the clipboard still
  // lists it, so a capture leaves at most one clip file however often it copies.
  std::optional<std::filesystem::path> clip_file;
  // Set by each change that reached the clipboard, cleared by every other change of the picture.
  std::optional<ChangeCopy> change_copy;
  std::optional<CapturedImage> selection_image;
  MonitorRect monitor_rect;
  FrameSize frame_size;
  FrameRect selection_rect;
};

// The overlay's page as the host knows it. Events reach only listeners a page has already set, so a
// capture's events go to the page once it has said that it listens; until then they wait here, in
// order. They also wait while the frozen frame is on its way to the screen: the page's work on a new
// capture would take the processor from the display server and the compositor meanwhile. Read and
// written on the main thread only.
struct OverlayPage {
  // Set by the page of the current overlay window; a new window starts without it.
  bool listening = false;
  // The capture whose frozen frame has not reached the screen yet; 0 when none.
  std::uint64_t frame_on_its_way = 0;
  // The last capture the page said it took in (or that it was given up on for); 0 when none.
  std::uint64_t heard_capture = 0;
  // The capture whose input, held since its shortcut, waits for the window manager to put the
  // overlay on the screen; 0 when none.
  std::uint64_t input_awaits_map = 0;
  std::vector<std::function<void()>> held;
};

// The listeners to one of the capture's signals, each with the number it was given.
template <class Listener>
struct SignalListeners {
  std::uint64_t next = 1;
  std::vector<std::pair<std::uint64_t, Listener>> listeners;
};
using EndingListeners = SignalListeners<CaptureEndingListener>;
using BeginningListeners = SignalListeners<CaptureBeginningListener>;

class EarlyDrag;

// The capture subsystem's part of the managed state.
struct CaptureState {
  Locked<HintSlot> hint_slot;
  std::atomic<std::uint64_t> hint_generation{0};
  std::atomic<std::uint64_t> hint_hidden_generation{0};
  Locked<std::optional<std::string>> hint{"hint", std::nullopt};
  // The hint whose toast was shown while off the screen: its hide delay starts once the window manager
  // has put the window on the screen. None (0) once it has. Read and written on the main thread only.
  std::uint64_t hint_awaiting_screen = 0;
  Locked<std::optional<Notice>> notice{"notice", std::nullopt};
  Locked<NoticeSlot> notice_slot;
  std::atomic<std::uint64_t> notice_generation{0};
  std::atomic<std::uint64_t> notice_hidden_generation{0};
  Locked<std::optional<CaptureSession>> session{"session", std::nullopt};
  // Tells current capture work from stale work: a piece of work is current while `capture_open` is
  // set and the generation it carries equals `capture_generation`.
  std::atomic<std::uint64_t> capture_generation{0};
  std::atomic<bool> capture_open{false};
  // The capture whose reveal was logged; read and written on the main thread only.
  std::uint64_t revealed_generation = 0;
  // The drag shown before the overlay's page follows the selection (see early_drag.h), and the
  // captures whose frozen frame is installed, for which it first showed and for which the page has
  // taken over: main thread only.
  Locked<std::shared_ptr<EarlyDrag>> early_drag{"early drag", nullptr};
  std::uint64_t frame_installed = 0;
  std::uint64_t early_drag_shown = 0;
  std::uint64_t page_follows_selection = 0;
  OverlayPage overlay_page;
  Locked<std::optional<OverlayTarget>> overlay_target{"overlay target", std::nullopt};
  // The overlay window's native id, noted whenever it is placed or made anew: long capture reads its
  // frames with this window left out.
  Locked<std::optional<std::uint64_t>> overlay_window{"overlay window", std::nullopt};
  Locked<std::optional<OverlaySpan>> overlay_span{"overlay span", std::nullopt};
  Locked<EndingListeners> ending_listeners;
  Locked<BeginningListeners> beginning_listeners;
  // What a mode offers in place of the selection (offer_capture_picture); none until one does.
  Locked<PictureTaker> picture_taker;
  // Set while the session's picture is with another window (the long-edit window) instead of the
  // overlay: the capture then counts as closed, and its clipboard copy no longer follows changes.
  std::atomic<bool> handed_over{false};
  // Told when a capture ends and when its page heard of it, so the worker's wait for the page wakes.
  ChangeSignal capture_changes;
};

}  // namespace tovenix::capture
