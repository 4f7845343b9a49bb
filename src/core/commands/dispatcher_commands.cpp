#include "core/commands/dispatcher_commands.h"

#include "core/app.h"
#include "core/tray_menu.h"
#include "core/window_reveal.h"

namespace tovenix::core {
namespace {

// The capture overlay's screen-recording notice has a settings button. X11 asks for no screen-recording
// permission, so there is no page to open, and the command answers null as it must.
Reply open_screen_settings(CommandContext&) { return Reply::null(); }

// The microphone needs no permission on this system either; the desktop's microphone settings are the
// nearest counterpart, opened when the build provides a way to open them. The outcome is not looked at.
Reply open_microphone_settings(CommandContext& ctx) {
  ctx.app.record->open_microphone_settings();
  return Reply::null();
}

Reply answer_true(CommandContext&) { return Reply::boolean(true); }

// The calling window's page has rendered what it should show: a window waiting for it is shown.
Reply report_view_ready(CommandContext& ctx) {
  view_ready(ctx.app, ctx.window_label);
  return Reply::null();
}

Reply answer_tray_host_present(CommandContext& ctx) { return Reply::boolean(tray_host_present(ctx.app)); }

// The settings window's Quit: the tray menu's own quit, one way out whoever asks.
Reply quit_app(CommandContext& ctx) {
  on_tray_menu_event(ctx.app, "quit");
  return Reply::null();
}

}  // namespace

Status add_dispatcher_commands(CommandRegistry& registry) {
  return all_added({
           registry.add("open_microphone_settings", &open_microphone_settings),
           registry.add("open_screen_settings", &open_screen_settings),
           registry.add("accessibility_trusted", &answer_true),
           registry.add("microphone_recording_supported", &answer_true),
           registry.add("view_ready", &report_view_ready),
           registry.add("tray_host_present", &answer_tray_host_present),
           registry.add("quit_app", &quit_app),
  });
}

}  // namespace tovenix::core
