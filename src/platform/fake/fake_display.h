#pragma once

#include "platform/display.h"

namespace tovenix::platform::fake {

class FakeDisplay final : public Display {};

}  // namespace tovenix::platform::fake
