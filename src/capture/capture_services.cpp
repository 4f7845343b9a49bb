#include "capture/capture_services.h"

#include "base/panic.h"
#include "base/thread.h"
#include "capture/capture_commands.h"
#include "capture/capture_session.h"
#include "capture/clipboard_writer.h"
#include "capture/hint_notice_commands.h"
#include "capture/mark_commands.h"
#include "capture/notices.h"
#include "capture/overlay_window.h"
#include "capture/screen_grabber.h"
#include "capture/snap_targets.h"
#include "capture/window_lister.h"

namespace tovenix::capture {

void install_capture(core::App& app) {
  if (auto added = add_snap_target_commands(core::command_registry()); !added) {
    panic("snap target commands: " + added.error());
  }
  if (!app.platform.display) return;
  // One grabber and one capture host per process: the grabber keeps the monitor of the last grab and
  // the region cache, the host is what every capture runs on. Both live as long as the process.
  auto& grabber = *new ScreenGrabber(*app.platform.display);
  auto& host = *new CaptureHost{app, grabber, make_window_lister(app.platform.windows.get())};

  app.services.get_cursor_monitor_geometry = [&grabber](core::App&) { return grabber.get_cursor_monitor_geometry(); };
  app.services.trigger_capture = [&host](core::App&) { trigger_capture(host); };
  app.services.show_capture_window = [](core::App& target_app, std::optional<OverlayTarget> target, int mode) {
    show_capture_window(target_app, target, static_cast<OverlayMode>(mode));
  };
  set_notice_overlay_closer([&host](core::App&) { close_capture(host, false); });
  watch_overlay_display_changes(app);
  spawn_detached([&grabber] { grabber.prepare_next_capture(); });

  install_clipboard_commands(app);
  install_hints_and_notices(app);
  for (Status added : {add_capture_commands(core::command_registry(), host), add_mark_commands(core::command_registry())}) {
    if (!added) panic("capture commands: " + added.error());
  }
}

}  // namespace tovenix::capture
