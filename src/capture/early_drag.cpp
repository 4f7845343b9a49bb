#include "capture/early_drag.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <utility>

namespace tovenix::capture {

// How long starting the press watch may take: a capture without it only loses the early rectangle. The
// watches start on a thread of their own, which nothing else waits for, and a loaded machine can take
// over half a second to start a thread and open a connection to the X server.
constexpr std::chrono::milliseconds kWatchStartWait{3000};

struct EarlyDrag::Track {
  std::mutex mutex;
  std::function<void(DesktopRect)> show;
  std::optional<platform::ScreenPoint> pointer;  // where the pointer was last seen
  std::optional<platform::ScreenPoint> pressed;  // where the left button went down
  std::optional<DesktopRect> shown;              // what `show` was last given
  bool ended = false;

  void press() {
    std::lock_guard lock(mutex);
    // A press reported before any movement is placed where the pointer watch first saw the pointer.
    if (!ended && pointer) pressed = pointer;
  }
  void move(platform::ScreenPoint at) {
    std::lock_guard lock(mutex);
    pointer = at;
    if (ended || !pressed) return;
    shown = drag_rect(*pressed, at);
    show(*shown);
  }
};

DesktopRect drag_rect(platform::ScreenPoint from, platform::ScreenPoint to) {
  return DesktopRect{std::min(from.x, to.x), std::min(from.y, to.y), std::abs(to.x - from.x), std::abs(to.y - from.y)};
}

Status EarlyDrag::begin(platform::Input& input, platform::PointerMotion& motion,
                        std::function<void(DesktopRect)> show, const std::function<bool()>& wanted) {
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
  {
    std::lock_guard lock(mutex_);
    if (wanted()) {
      if (track_) end_track(*track_);
      std::swap(track_, track);
      std::swap(pointer_, *pointer);
      std::swap(presses_, *presses);
    } else {
      end_track(*track);
    }
  }
  // The watches that did not take over, or were taken over from, end here, outside the lock: each
  // waits for its thread to end.
  return {};
}

void EarlyDrag::end_track(Track& track) {
  std::lock_guard track_lock(track.mutex);
  track.ended = true;  // a callback under way when the watches end shows nothing more
}

std::optional<DesktopRect> EarlyDrag::latest() const {
  std::shared_ptr<Track> track;
  {
    std::lock_guard lock(mutex_);
    track = track_;
  }
  if (!track) return std::nullopt;
  std::lock_guard track_lock(track->mutex);
  return track->ended ? std::nullopt : track->shown;
}

void EarlyDrag::end() {
  std::unique_ptr<platform::InputWatch> presses;
  std::unique_ptr<platform::PointerWatch> pointer;
  {
    std::lock_guard lock(mutex_);
    if (track_) end_track(*track_);
    track_.reset();
    presses = std::move(presses_);
    pointer = std::move(pointer_);
  }
  // Destroyed outside the lock: each waits for its thread to end.
}

}  // namespace tovenix::capture
