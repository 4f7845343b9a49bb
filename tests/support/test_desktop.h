#pragma once
// Whether tests that need a desktop run here: only inside the private test desktop of scripts/desktop
// (which names its run folder in TOVENIX_RUN_ROOT). A DISPLAY alone is the user's own screen, where
// such tests would open windows and fight over it, so they skip there.

#include <cstdlib>

namespace tovenix::testing {

inline bool in_test_desktop() {
  const char* root = std::getenv("TOVENIX_RUN_ROOT");
  const char* display = std::getenv("DISPLAY");
  return root != nullptr && *root != '\0' && display != nullptr && *display != '\0';
}

}  // namespace tovenix::testing
