#include "core/commands/dispatcher_commands.h"

#include "core/app.h"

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

}  // namespace

Status add_dispatcher_commands(CommandRegistry& registry) {
  return all_added({
           registry.add("open_microphone_settings", &open_microphone_settings),
           registry.add("open_screen_settings", &open_screen_settings),
           registry.add("accessibility_trusted", &answer_true),
           registry.add("microphone_recording_supported", &answer_true),
  });
}

}  // namespace tovenix::core
