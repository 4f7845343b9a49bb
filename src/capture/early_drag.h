#pragma once
// The selection a user drags before the overlay's page can follow it. From the moment the frozen frame
// is shown until the page has its own copy of the picture (hundreds of milliseconds for a full-screen
// picture, seconds on a loaded machine) the page cannot answer the hand; meanwhile the rectangle from the
// press to the pointer shows clear in the picture the window paints beneath the page. The page's first
// word on the selection ends it: from then on the page's rules (snapping, the least drag) decide.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "base/geometry.h"
#include "base/result.h"
#include "platform/input.h"
#include "platform/pointer_motion.h"

namespace tovenix::capture {

// The rectangle between two corners, either way round, in physical desktop pixels.
DesktopRect drag_rect(platform::ScreenPoint from, platform::ScreenPoint to);

class EarlyDrag {
 public:
  EarlyDrag() = default;
  EarlyDrag(const EarlyDrag&) = delete;
  EarlyDrag& operator=(const EarlyDrag&) = delete;
  ~EarlyDrag() { end(); }

  // Starts watching the desktop's button presses and the pointer, in place of an earlier watch. Once
  // the left button is pressed, `show` gets the rectangle from the press to the pointer each time the
  // pointer moves, on a watch's thread (it must return quickly). Starting takes a while on a loaded
  // machine: the watches take over only if `wanted()` still holds once they run (a capture that ended
  // or was followed by another meanwhile leaves the watches it has alone); `wanted` is asked under the
  // lock that `end` takes, so an end told after it was asked ends these watches. Any thread but the
  // watches'.
  Status begin(platform::Input& input, platform::PointerMotion& motion, std::function<void(DesktopRect)> show,
               const std::function<bool()>& wanted);
  // Ends the watches: `show` is not called once this returns. Any thread but the watches'.
  void end();
  // The rectangle last given to `show` by the running watches, if any.
  std::optional<DesktopRect> latest() const;

 private:
  struct Track;  // what the watches share
  static void end_track(Track& track);
  mutable std::mutex mutex_;
  std::shared_ptr<Track> track_;
  std::unique_ptr<platform::InputWatch> presses_;
  std::unique_ptr<platform::PointerWatch> pointer_;
};

}  // namespace tovenix::capture
