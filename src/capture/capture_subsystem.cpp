/*
 * Carries out the capture service's calls by passing them on to free functions of this namespace,
 * or to the grabber for the cursor's monitor.
 */
#include "capture/capture_subsystem.h"

#include "capture/hints.h"
#include "capture/notices.h"
#include "capture/overlay_window.h"
#include "capture/window_lister.h"

namespace tovenix::capture {

// `host_` is built from `grabber_`, so `grabber_` must stay declared first: members are
// initialised in declaration order, whatever this list says.
CaptureSubsystem::CaptureSubsystem(core::App& app)
    : app_(app), grabber_(*app.platform.display), host_{app, grabber_, make_window_lister(app.platform.windows.get())} {}

// Without the qualifier, the name would find this member instead of the free function.
void CaptureSubsystem::trigger_capture() { capture::trigger_capture(host_); }

void CaptureSubsystem::show_hint(std::string message) { capture::show_hint(app_, std::move(message)); }

void CaptureSubsystem::show_notice(Notice notice) { capture::show_notice(app_, std::move(notice)); }

std::optional<OverlayTarget> CaptureSubsystem::cursor_monitor_geometry() {
  return grabber_.get_cursor_monitor_geometry();
}

void CaptureSubsystem::show_capture_window(std::optional<OverlayTarget> target, OverlayMode mode) {
  capture::show_capture_window(app_, target, mode);
}

void CaptureSubsystem::close_capture_for_notice() { close_capture(host_, false); }

}  // namespace tovenix::capture
