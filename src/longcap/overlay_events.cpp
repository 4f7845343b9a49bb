/*
 * Passes the automatic-scrolling state to the capture window as a "true" or "false" event, if a
 * shell exists.
 */
#include "longcap/overlay_events.h"

#include "capture/capture_service.h"
#include "core/app.h"
#include "core/event_table.h"

namespace tovenix::longcap {

void emit_long_auto(core::App& app, bool on) {
  if (!app.platform.shell) return;
  (void)capture::emit_to_window(app, capture::kCaptureLabel, core::events::kLongAuto, on ? "true" : "false");
}

}  // namespace tovenix::longcap
