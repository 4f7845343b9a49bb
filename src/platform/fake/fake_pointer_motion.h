#pragma once
// The pointer's movements on the in-memory desktop: each set_pointer of the fake display to a place is
// a movement, told to every watch at once on the setter's thread. A new watch hears where the pointer
// is before watch_pointer returns.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/fake/fake_display.h"
#include "platform/pointer_motion.h"

namespace tovenix::platform::fake {

class FakePointerMotion final : public PointerMotion {
 public:
  // Listens to `display`'s pointer; the display may end first.
  explicit FakePointerMotion(FakeDisplay& display);

  // Makes later watches fail with `text` until cleared (none clears), as on a system that cannot tell
  // the pointer's movements.
  void fail_watches(std::optional<std::string> text);
  // How many watches run now.
  std::size_t watching() const;

  Result<std::unique_ptr<PointerWatch>> watch_pointer(std::function<void(ScreenPoint)> moved) override;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace tovenix::platform::fake
