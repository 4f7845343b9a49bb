#pragma once

#include "platform/clipboard.h"

namespace tovenix::platform::fake {

class FakeClipboard final : public Clipboard {};

}  // namespace tovenix::platform::fake
