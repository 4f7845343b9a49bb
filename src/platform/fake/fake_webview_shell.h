#pragma once

#include "platform/webview_shell.h"

namespace tovenix::platform::fake {

class FakeWebviewShell final : public WebviewShell {};

}  // namespace tovenix::platform::fake
