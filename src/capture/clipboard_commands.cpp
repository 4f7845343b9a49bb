/*
 * Runs the two commands that put text on the desktop's clipboard. Each handler first gets the
 * clipboard from one shared lookup and stops with its error when there is none.
 */
#include "capture/clipboard_commands.h"

#include <string>

#include "core/app.h"
#include "core/dispatcher.h"
#include "picture/clipboard_writer.h"
#include "platform/clipboard.h"

namespace tovenix::capture {
namespace {

// The pointer is only borrowed; the platform object keeps ownership.
Result<platform::Clipboard*> clipboard_of(core::CommandContext& ctx) {
  if (!ctx.app.platform.clipboard) return fail("This desktop has no clipboard.");
  return ctx.app.platform.clipboard.get();
}

Status copy_text_command(core::CommandContext& ctx, std::string text) {
  auto clipboard = clipboard_of(ctx);
  if (!clipboard) return fail(clipboard.error());
  return picture::copy_colour_text(**clipboard, text);
}

Result<core::Reply> copy_color_command(core::CommandContext& ctx, std::string text) {
  auto clipboard = clipboard_of(ctx);
  if (!clipboard) return fail(clipboard.error());
  auto copied = picture::copy_color(**clipboard, text);
  if (!copied) return fail(copied.error());
  return core::respond_optional_string(*copied);
}

}  // namespace

// Both `add` calls run before `all_added` sees their results, so a failure of the first does not
// keep the second from being tried.
Status add_clipboard_commands(core::CommandRegistry& registry) {
  return core::all_added(
      {registry.add("copy_text", &copy_text_command), registry.add("copy_color", &copy_color_command)});
}

}  // namespace tovenix::capture
