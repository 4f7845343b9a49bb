#pragma once
// The spine of a region capture: the trigger, the capture worker that prepares the overlay, grabs the
// monitor and installs the frozen frame, failures as notices, and the close that puts the earlier
// clipboard back.
//
// Current and stale work: the AppData atomics `capture_generation` and `capture_open` tell them apart.
// A trigger adds 1 to the generation and sets the flag; every way of ending a capture adds 1 and clears
// it (mark_capture_ended). Work that carries an older generation, or finds the flag clear, is stale and changes nothing.
// Workers only check early; the main thread checks again before it changes shared state.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/result.h"
#include "capture/capture_state.h"
#include "capture/grab_types.h"
#include "capture/screen_grabber.h"
#include "core/app.h"

namespace tovenix::capture {

// What one process's captures run on: the application, its grabber and the window list the grab
// collects snap targets from. Made once when the program is assembled; lives as long as the process.
// Starts one of the capture's short-lived threads, detached. A thread that cannot start is reported to
// the caller instead of ending the process.
Status start_capture_thread(std::function<void()> body);

struct CaptureHost {
  core::App& app;
  ScreenGrabber& grabber;
  WindowLister list_windows;
  // How the capture's worker is started (tests put in one that fails, as a system out of threads does).
  std::function<Status(std::function<void()>)> start_worker = start_capture_thread;
  // How long a capture waits for a fresh overlay page to say it listens before it fails with the
  // window notice. A page loads in well under a second; a loaded machine can take several.
  std::chrono::milliseconds page_wait{15000};
};

// Whether work of `generation` is current: a capture is open and no newer one has started or ended.
bool capture_is_current(const core::App& app, std::uint64_t generation);

// The capture's own end rule: the generation moves on and the capture counts as closed. Any thread.
void mark_capture_ended(core::App& app);

// Tells the listeners to the "capture ending" signal, in order, and hands back what each left for the
// clean-up thread. Any thread.
std::vector<CaptureEndedWork> tell_capture_ending(core::App& app);

// Tells the listeners to the "capture beginning" signal, in order, then runs the waits they left, in
// the same order. The capture's worker thread.
void tell_capture_beginning(core::App& app);

// Starts a capture, or ends the open one (a second press of the capture shortcut). Main thread.
void trigger_capture(CaptureHost& host);

// Ends the capture: tells the modes, hands the close to the main thread without waiting and starts
// the clean-up thread, which runs what the modes left for it. Any thread.
void end_capture_session(CaptureHost& host, bool keep_clipboard);

// Closes the overlay and drops the session, putting the earlier clipboard back unless
// `keep_clipboard`. Main thread, or the thread of a caller of show_notice: its window work is then
// handed to the main thread.
void close_capture(CaptureHost& host, bool keep_clipboard);

// The notice for a failed grab, with its "capture-failed" log line. Shows nothing.
Notice report_capture_failure(const CaptureFailure& failure);

// After the page reported a failed render: tells the modes that the capture ends and waits for what
// they left, then closes the capture (keeping the clipboard) and destroys the overlay window, so the
// next capture makes it anew. Starts its own thread.
void start_capture_tear_down(CaptureHost& host);

// ---- the worker's steps, exposed for the tests ----

// The main-thread steps of a capture start.
struct PrepareResult {
  enum class Kind { Stale, NoMonitor, Monitor };
  Kind kind = Kind::Stale;
  std::optional<OverlayTarget> target;
  // The memory the overlay will show the frozen frame from, lent for the grab to shade the picture
  // into as it reads it; none when the window lends none.
  std::optional<platform::ShadedCanvas> canvas;
};
PrepareResult prepare_capture_overlay(core::App& app, std::uint64_t generation);
// Runs `tell` (which sends the overlay's page an event) now when the page listens; otherwise when it
// says it does, after what was held before it. Main thread.
void tell_overlay_page(core::App& app, std::function<void()> tell);
// The overlay's page has set its listeners: what was held for it is told now. Main thread.
void overlay_page_listens(core::App& app);
// The overlay's page has taken in that the capture `generation` began: the user's input held for it
// goes on now. Main thread.
void page_heard_capture(core::App& app, std::uint64_t generation);
// The window manager put the overlay on the screen: input held for a capture that waited for it goes
// on now. Main thread.
void overlay_mapped(core::App& app);
// The frozen frame of `generation` has reached the screen: what was held for the page is told now,
// when it listens. Main thread.
void frozen_frame_on_screen(core::App& app, std::uint64_t generation);
// Starts showing the user's drag clear in the frozen frame before the page can follow it (see
// early_drag.h). Any thread but the main one: starting the watches waits for them.
void follow_early_drag(core::App& app, std::uint64_t generation);
// Shows `drag` (physical desktop pixels) clear in the overlay's frozen frame, unless the capture is
// over or its page follows the selection itself. Main thread.
void show_early_drag(core::App& app, std::uint64_t generation, DesktopRect drag);
// The page of `generation` follows the selection itself from now on: the early drag ends. Main thread.
void page_follows_selection(core::App& app, std::uint64_t generation);
// Tells the overlay's page of the capture ("capture-began") through tell_overlay_page; `announced`
// follows the event. Nothing is told once the capture is not current.
void announce_capture(core::App& app, std::uint64_t generation, std::function<void()> announced);
// Puts the frozen frame on the screen and opens the session with it.
void install_captured_frame(core::App& app, GrabResult grab, std::uint64_t generation);
// Gives the session its snap targets and tells the page the picture is ready ("preview-ready").
void install_snap_targets(core::App& app, std::vector<WindowTarget> targets, std::uint64_t generation);

// The body of the capture worker of `generation`.
void run_capture_worker(CaptureHost& host, std::uint64_t generation);

}  // namespace tovenix::capture
