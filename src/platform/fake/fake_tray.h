#pragma once

#include "platform/tray.h"

namespace tovenix::platform::fake {

class FakeTray final : public Tray {};

}  // namespace tovenix::platform::fake
