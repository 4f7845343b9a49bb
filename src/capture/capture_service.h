#pragma once
// What the core and the other modes may know of screen capture, and all they ask of it. Nothing
// outside src/capture includes another capture header.
//
// `CaptureService` is the subsystem: `App::capture` holds one; this base class is the absent subsystem
// (every entry writes its "unavailable" line or answers nothing), and install() below replaces it with
// the working one (capture/capture_subsystem.h). To add an entry: a virtual here whose body is the
// absent behaviour, an override in the subsystem.
//
// The functions after it are what long capture, recording, pins and text recognition use of the open
// capture: its session's picture and selection, the overlay window's operations and the "capture
// beginning" and "capture ending" signals. Capture names no mode: the modes subscribe to these. They work on capture's own part of the managed state and on the shell, so they
// answer alike whether the subsystem was built or not (without it no capture is ever open).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "base/result.h"
#include "base/rgba_image.h"
#include "capture/captured_image.h"
#include "core/unavailable.h"
#include "frontend/window_labels.h"
#include "marks/mark.h"
#include "platform/display.h"

namespace tovenix::core {
class App;
class CommandRegistry;
}  // namespace tovenix::core

namespace tovenix::picture {
class CopiedPicture;
struct CapturePut;
}  // namespace tovenix::picture

namespace tovenix::capture {

// The overlay window's label.
inline constexpr std::string_view kCaptureLabel = frontend::labels::kCapture;
inline constexpr std::string_view kNothingCapturedText = "Nothing is captured yet.";

// A notice window's content; kind is "permission", "allowed", "secure", "error" or "rescued" (a recording an
// earlier run left unfinished was kept).
struct Notice {
  std::string kind;
  std::string message;
  bool operator==(const Notice&) const = default;
};

// Logical rectangle and scale factor of the monitor area the overlay covers.
struct OverlayTarget {
  double x = 0, y = 0, width = 0, height = 0, scale = 1;
};

// How show_capture_window treats the window.
enum class OverlayMode {
  PlaceHidden = 0,  // parked (see park_capture_window)
  OffScreen = 1,    // shown at (-16000, -16000), or where the window manager keeps it, painting nothing
  Reveal = 2,       // over the target, shown and focused
};

class CaptureService {
 public:
  virtual ~CaptureService() = default;

  // False for the absent subsystem: callers that must not start work the subsystem would finish
  // (a command that changes state first) ask this before anything else.
  virtual bool built() const { return false; }

  virtual void trigger_capture() { core::note_missing_service("trigger_capture"); }
  virtual void show_hint(std::string message) { core::note_missing_service("show_hint", message); }
  virtual void show_notice(Notice notice) { core::note_missing_service("show_notice", notice.message); }
  // The logical rectangle and scale of the monitor under the pointer; none when it cannot be told.
  virtual std::optional<OverlayTarget> cursor_monitor_geometry() { return std::nullopt; }
  // PlaceHidden creates or places the overlay hidden; Reveal shows it over the target (and the span).
  virtual void show_capture_window(std::optional<OverlayTarget> target, OverlayMode mode) {
    (void)target;
    (void)mode;
    core::note_missing_service("show_capture_window");
  }
  // Closes the open capture, keeping nothing; the notices call it before they show.
  virtual void close_capture_for_notice() {}
};

// Attaches the capture, clipboard, hint, notice, snap-target and mark commands to `registry` and, when
// the platform has a display, makes `app.capture` the working subsystem. Called once, before the shell
// starts.
void install(core::App& app, core::CommandRegistry& registry);

// ---- the open capture ----

// Whether a capture is open: from its trigger until it ends or hands its picture to the long-edit
// window. Any thread.
bool capture_is_open(const core::App& app);

// The number of the latest capture; each start and each end moves it on. Any thread.
std::uint64_t capture_generation(const core::App& app);

// The session's picture as the modes read it: the frozen frame, the committed selection (none before
// the commit) with its marks and where it lies in the frame, and the captured monitor's rectangle.
struct SessionPicture {
  const CapturedImage& frame;
  const std::optional<CapturedImage>& selection;
  const std::vector<marks::Mark>& marks;
  FrameRect selection_rect;  // where the selection lies in the frame
  LogicalRect monitor_rect;
};

// Runs `read` on the session's picture under the session's lock, which `read` must not leave waiting
// on anything; false, without running it, when there is no session. Any thread.
bool read_session_picture(core::App& app, const std::function<void(const SessionPicture&)>& read);

// Notes a clipboard write of the session's picture made by another mode (a pin of the selection), so
// the capture knows the clipboard's content as its own when it closes and keeps one clip file. Nothing
// without a session (the clip file then stays listed by the clipboard).
void note_session_clipboard_write(core::App& app, picture::CapturePut put,
                                  std::shared_ptr<const picture::CopiedPicture> copied);

// Gives the session the long capture's stitched picture, all of it selected and without marks, in
// place of its frame. Fails ("Nothing is captured yet.") without a session.
Status replace_session_picture(core::App& app, RgbaImage picture);

// Ends the open capture for the long-edit window: the capture counts as closed for the shortcut and
// the modes, and the overlay is parked, while the session stays for the window's copy, save and pin.
// Main thread.
void close_capture_for_long_edit(core::App& app);

// Drops the session unless a capture is open (when the long-edit window goes). Main thread.
void take_capture_session(core::App& app);

// A mode that makes a picture of its own inside the open capture (long capture's stitching) offers it
// here, once, when it is installed: copy and save call `take` first and use what it gives in place of
// the selection. `take` ends the mode's work on the picture and returns once that work has wound down
// (a bounded wait, none on the main thread). Any thread.
using PictureTaker = std::function<std::optional<RgbaImage>()>;
void offer_capture_picture(core::App& app, PictureTaker take);

// ---- the "capture beginning" and "capture ending" signals ----

// A mode's part in the start of a capture. The listener runs on the capture's worker thread as the
// capture begins, before the overlay is prepared and the screen read: the mode stops what an earlier
// capture left running (main-thread work it posts runs before the overlay is prepared). What it
// returns, when anything, runs afterwards on the same thread, after every listener has stopped its
// mode: there the mode waits a bounded time, on a condition it signals, for that work to wind down,
// so nothing of it is half drawn in the screen the capture reads.
using CaptureBegunWait = std::function<void()>;
using CaptureBeginningListener = std::function<CaptureBegunWait()>;

// Adds a listener; the number it answers takes it off again. Listeners run in the order they were
// added. Any thread.
std::uint64_t subscribe_capture_beginning(core::App& app, CaptureBeginningListener listener);
void unsubscribe_capture_beginning(core::App& app, std::uint64_t subscription);

// A mode's part in the end of a capture. The listener runs at once on the thread that ends the
// capture, before the overlay closes: the mode stops what it does on the overlay without waiting. What
// it returns, when anything, runs afterwards on the capture's clean-up thread, where the mode may wait
// a bounded time for its work to finish; the capture frees its memory, or closes a broken overlay,
// after that.
using CaptureEndedWork = std::function<void()>;
using CaptureEndingListener = std::function<CaptureEndedWork()>;

// Adds a listener; the number it answers takes it off again. Listeners run in the order they were
// added. Any thread.
std::uint64_t subscribe_capture_ending(core::App& app, CaptureEndingListener listener);
void unsubscribe_capture_ending(core::App& app, std::uint64_t subscription);

// ---- the overlay window ----

// The overlay's target (the captured monitor area) while a capture shows; none otherwise. Any thread.
std::optional<OverlayTarget> overlay_target(core::App& app);

// The overlay's logical origin: the overlay target's corner, else the window's position divided by its
// scale; none when neither can be read. Main thread (it may ask the shell).
std::optional<LogicalPoint> read_overlay_target(core::App& app);

// The pointer position in logical pixels of the monitor under it, or none. Any thread.
std::optional<LogicalPoint> sample_cursor_position(core::App& app);

// The monitor of a logical point, as a capture picks it: the first listed monitor that holds it, else
// the one whose centre is nearest. None for an empty list or a point that is not a number.
std::optional<platform::MonitorRecord> monitor_at_logical_point(const std::vector<platform::MonitorRecord>& monitors,
                                                                double x, double y);

// Lets pointer input through a window (on) or makes it catch input again (off). While on, the window
// still takes it inside `kept` (stage coordinates of the overlay's page). Main thread.
void set_click_through_style(core::App& app, std::string_view label, bool on, const std::vector<StageRect>& kept = {});

// Lets pointer input through `hole` of the overlay (stage coordinates of its page) and nowhere else:
// the window goes on taking it round the hole and inside `kept` (the page's controls over the hole).
// The display server then decides each press by where it falls, however fast the pointer moved there.
// Asked again with the same hole and rectangles, nothing changes; a window whose input was changed
// meanwhile gets the region back. Main thread.
void let_input_through_hole(core::App& app, const StageRect& hole, const std::vector<StageRect>& kept);

// Ends any pass-through, the recording's included, and makes the overlay catch input again over its
// whole window. The window goes on shading round `shaded` when one is given (see shade_round_overlay):
// a finished recording's views show the screen round the region as the recording did. Main thread.
void set_capture_passthrough(core::App& app, std::optional<StageRect> shaded = std::nullopt);

// Paints the frozen picture beneath the overlay's page without its shade over the whole window, for a
// page that shades the screen itself round a hole it opens: without a compositing manager the frozen
// screen stands for the live one round the hole, shaded once. Kept until the picture is set again.
// Main thread.
void unshade_frozen_screen(core::App& app);

// Lets the live screen show through `hole` of the overlay (stage coordinates), but for what the page
// shows over it (`shown`), or covers it again (none): without a compositing manager the window is
// shaped round the hole and keeps those pieces (see `platform::show_screen_through`). Asking again
// with the same hole and pieces changes nothing. Main thread.
void show_screen_through_overlay(core::App& app, std::optional<StageRect> hole, const std::vector<StageRect>& shown = {});

// Shades the screen round `region` (stage coordinates) while a recording shows the live screen through
// the overlay, or stops (none); the page then draws only the selection's outline. Where a compositing
// manager runs, the window paints the shade beneath its page; without one the window shows the frozen
// picture round the region, already shaded. While the overlay spans a second screen the page shades
// the captured screen itself. Asking again with the same region changes nothing. Main thread.
void shade_round_overlay(core::App& app, std::optional<StageRect> region);

// Stops the overlay painting the frozen picture beneath its page, so the live screen shows through
// the selection; nothing unless a capture is open. Main thread.
void show_live_screen_under_overlay(core::App& app);

// Parks the overlay between captures (see the overlay window). Main thread.
void park_capture_window(core::App& app);

// Delivers an event with an already serialised JSON payload to one window only. The caller has
// checked the name. Any thread.
Status emit_to_window(core::App& app, std::string_view label, std::string_view event, std::string payload_json);
// The same with a number, after checking the name ("capture-began", "preview-ready").
Status emit_number_to_window(core::App& app, std::string_view label, std::string_view event, std::uint64_t number);

// ---- the live screen ----

// Reads regions of the live screen for a mode that takes pictures of its own (long capture's frames):
// the screen beneath the capture overlay, which never shows in them where the system can leave a
// window out of its screen reading; else the screen as it is. A failure is the text the capture's
// notice shows. Any thread; reads are taken one at a time.
class ScreenRegionReader {
 public:
  virtual ~ScreenRegionReader() = default;
  virtual Result<RgbaImage> read_region(double x, double y, double width, double height) = 0;
  // Lets go of what reading keeps open between reads (leaving a window out costs the display server
  // work on every window while it lasts), until the next read.
  virtual void release() = 0;
};
// `app.platform.display` must be there; `app.platform.screen_streams` is used when there.
std::unique_ptr<ScreenRegionReader> make_screen_region_reader(core::App& app);

}  // namespace tovenix::capture
