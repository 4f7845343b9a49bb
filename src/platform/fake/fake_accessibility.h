#pragma once
// Accessible element trees the test builds.

#include "platform/accessibility.h"

namespace tovenix::platform::fake {

class FakeAccessibility final : public Accessibility {};

}  // namespace tovenix::platform::fake
