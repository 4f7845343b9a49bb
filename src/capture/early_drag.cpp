#include "capture/early_drag.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <utility>

namespace tovenix::capture {

// How long starting the press watch may take: a capture without it only loses the early rectangle.
constexpr std::chrono::milliseconds kWatchStartWait{500};

struct EarlyDrag::Track {
  std::mutex mutex;
  std::function<void(DesktopRect)> show;
  std::optional<platform::ScreenPoint> pointer;  // where the pointer was last seen
  std::optional<platform::ScreenPoint> pressed;  // where the left button went down
  bool ended = false;

  void press() {
    std::lock_guard lock(mutex);
    // A press reported before any movement is placed where the pointer watch first saw the pointer.
    if (!ended && pointer) pressed = pointer;
  }
  void move(platform::ScreenPoint at) {
    std::lock_guard lock(mutex);
    pointer = at;
    if (!ended && pressed) show(drag_rect(*pressed, at));
  }
};

DesktopRect drag_rect(platform::ScreenPoint from, platform::ScreenPoint to) {
  return DesktopRect{std::min(from.x, to.x), std::min(from.y, to.y), std::abs(to.x - from.x), std::abs(to.y - from.y)};
}

Status EarlyDrag::begin(platform::Input& input, platform::PointerMotion& motion,
                        std::function<void(DesktopRect)> show) {
  end();
  auto track = std::make_shared<Track>();
  track->show = std::move(show);
  // The pointer first: its watch tells where the pointer is as it starts, which a press at once needs.
  auto pointer = motion.watch_pointer([track](platform::ScreenPoint at) { track->move(at); });
  if (!pointer) return fail(pointer.error());
  auto presses = input.watch_input(
      [track](platform::RawInput seen) {
        if (seen == platform::RawInput::LeftPress) track->press();
      },
      kWatchStartWait);
  if (!presses) return fail(presses.error());
  std::lock_guard lock(mutex_);
  track_ = std::move(track);
  pointer_ = std::move(*pointer);
  presses_ = std::move(*presses);
  return {};
}

void EarlyDrag::end() {
  std::unique_ptr<platform::InputWatch> presses;
  std::unique_ptr<platform::PointerWatch> pointer;
  {
    std::lock_guard lock(mutex_);
    if (track_) {
      std::lock_guard track_lock(track_->mutex);
      track_->ended = true;  // a callback under way when the watches end shows nothing more
    }
    track_.reset();
    presses = std::move(presses_);
    pointer = std::move(pointer_);
  }
  // Destroyed outside the lock: each waits for its thread to end.
}

}  // namespace tovenix::capture
