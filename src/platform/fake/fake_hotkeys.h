#pragma once

#include "platform/global_hotkeys.h"

namespace tovenix::platform::fake {

class FakeGlobalHotkeys final : public GlobalHotkeys {};

}  // namespace tovenix::platform::fake
