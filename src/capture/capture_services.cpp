#include "capture/capture_services.h"

#include "capture/clipboard_writer.h"
#include "capture/hint_notice_commands.h"
#include "capture/screen_grabber.h"

namespace tovenix::capture {

void install_capture(core::App& app) {
  if (!app.platform.display) return;
  // One grabber per process: it keeps the monitor of the last grab and the region cache.
  auto& grabber = *new ScreenGrabber(*app.platform.display);
  app.services.get_cursor_monitor_geometry = [&grabber](core::App&) { return grabber.get_cursor_monitor_geometry(); };
  install_clipboard_commands(app);
  install_hints_and_notices(app);
}

}  // namespace tovenix::capture
