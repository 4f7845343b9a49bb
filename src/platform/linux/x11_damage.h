#pragma once
// Tells whether a part of the screen has been drawn on since it was last asked, from the X server's
// DAMAGE extension. Without the extension every question is answered "changed".

#include <cstdint>

struct _XDisplay;

namespace tovenix::platform::linux {

class X11Connection;

class DamageWatch {
 public:
  // Starts watching the whole screen of `connection`, which must outlive the watch.
  explicit DamageWatch(X11Connection& connection);
  ~DamageWatch();
  DamageWatch(const DamageWatch&) = delete;
  DamageWatch& operator=(const DamageWatch&) = delete;

  bool active() const { return damage_ != 0; }

  // Whether anything inside the desktop rectangle was drawn since the previous call; the record of
  // changes starts afresh for the whole screen. Must be asked before the pixels are read, so that
  // drawing that lands in between is reported by the next call.
  bool take_changed(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height);

 private:
  X11Connection& connection_;
  unsigned long damage_ = 0;
  unsigned long region_ = 0;
};

}  // namespace tovenix::platform::linux
