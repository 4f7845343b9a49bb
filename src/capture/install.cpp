// The capture subsystem's install(), declared with its service.

#include <memory>
#include <string_view>

#include "base/panic.h"
#include "base/thread.h"
#include "capture/capture_commands.h"
#include "capture/capture_service.h"
#include "capture/capture_subsystem.h"
#include "capture/clipboard_commands.h"
#include "capture/hint_notice_commands.h"
#include "capture/mark_commands.h"
#include "capture/overlay_window.h"
#include "capture/snap_target_commands.h"

namespace tovenix::capture {
namespace {

// Panics with the group's name when a command cannot be attached, so a mismatch shows at start and
// not at the page's first call.
void must_add(std::string_view what, Status added) {
  if (!added) panic(std::string(what) + " do not match the command table: " + added.error());
}

}  // namespace

void install(core::App& app, core::CommandRegistry& registry) {
  must_add("the snap target commands", add_snap_target_commands(registry));
  // Without a display only the snap target commands are attached.
  if (!app.platform.display) return;
  auto subsystem = std::make_unique<CaptureSubsystem>(app);
  // Both references are taken before the pointer moves into the app; moving a unique_ptr does not
  // move the object, so they stay valid.
  CaptureHost& host = subsystem->host();
  ScreenGrabber& grabber = subsystem->grabber();
  app.capture = std::move(subsystem);
  watch_overlay_display_changes(app);
  // Runs on its own thread, so start does not wait for it; the grabber must outlive that thread.
  spawn_detached([&grabber] { grabber.prepare_next_capture(); });

  must_add("the clipboard commands", add_clipboard_commands(registry));
  must_add("the hint and notice commands", add_hint_and_notice_commands(registry));
  must_add("the capture commands", add_capture_commands(registry, host));
  must_add("the mark commands", add_mark_commands(registry));
}

}  // namespace tovenix::capture
