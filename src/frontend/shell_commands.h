#pragma once
// The shell's answer to every command call of a page. A built-in shell command ("module:command")
// passes the access check of the window's label first and then runs here, against the shell; of
// those, the ones the page uses are built (events: emit, emit_to; windows: available_monitors, close,
// hide, show, set_focus, set_size, set_title, start_dragging) and every other granted one answers
// that it is not supported. The program's own commands go to the command dispatcher unchecked.
//
// Window commands act on the calling window only; a target label taken from the page must belong to
// one of the application's windows before anything is sent to it.

#include <functional>
#include <memory>

#include "frontend/capabilities.h"
#include "frontend/compiled_config.h"
#include "platform/folders.h"
#include "platform/page_bridge.h"
#include "platform/webview_shell.h"

namespace tovenix::frontend {

platform::CommandHandler route_page_commands(std::shared_ptr<const AccessTable> access, platform::WebviewShell& shell,
                                             platform::CommandHandler own_commands);

// What the shell takes from the context at start: the page files, the file scope over the private
// temporary folder, the default icon, the data folder's name, page calls routed as above and the
// closing of the last window passed on as `exit_requested`.
platform::ShellSetup make_shell_setup(const AppContext& context, const platform::Folders& folders,
                                      platform::WebviewShell& shell, platform::CommandHandler own_commands,
                                      std::function<void()> exit_requested);

}  // namespace tovenix::frontend
