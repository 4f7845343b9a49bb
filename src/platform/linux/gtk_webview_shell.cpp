#include "platform/linux/gtk_webview_shell.h"

namespace tovenix::platform::linux {

std::unique_ptr<WebviewShell> make_webview_shell(Platform&) { return nullptr; }

}  // namespace tovenix::platform::linux
