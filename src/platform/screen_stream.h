#pragma once
// The continuous reading of one monitor that a screen recording takes its frames from, with the
// windows it is told of left out: the capture overlay holds the recording toolbar, its clock and the
// marks the page shows while the user draws, on top of the recorded area, and none of them may end up
// in the video (the recording draws the marks into its frames itself). Every other window is recorded
// as the user sees it, this program's pins included.
//
// Positions and sizes are physical pixels of the monitor, from its top-left corner. Pixels are RGBA
// bytes (alpha 255), rows from the top, no padding.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/result.h"
#include "platform/display.h"

namespace tovenix::platform {

enum class StreamFrame { NoNewFrame, Picture };

// An open stream, used by one thread at a time; destroying it releases it.
class ScreenStream {
 public:
  virtual ~ScreenStream() = default;

  // Reads the screen inside `crop` into `rgba` (resized to crop.width * crop.height * 4, its capacity
  // kept between reads). NoNewFrame, with `rgba` untouched, when no frame is waiting: nothing inside
  // the rectangle changed since the last read of the same rectangle. A crop outside the monitor fails
  // with "The selection is outside the screen."; a failed read begins with "The captured frame could
  // not be read". The stream stays open after an error.
  virtual Result<StreamFrame> read_frame(const FrameRect& crop, std::vector<std::uint8_t>& rgba) = 0;

  // Discards whatever frames are already waiting, without blocking; the next read shows the screen as
  // it is then, not what it was when those frames were made.
  virtual void drain_pending() = 0;

  // Whether the windows named at the start are left out of the frames (false on a system where they
  // cannot be: they are then recorded as the user sees them).
  virtual bool leaves_out_windows() const = 0;
};

class ScreenStreams {
 public:
  virtual ~ScreenStreams() = default;

  // Starts a stream of `monitor` that leaves out the top-level windows `left_out` (native handles, as
  // `WebviewShell::native_handle` gives them). Fails with a text for the user.
  virtual Result<std::unique_ptr<ScreenStream>> start_screen_stream(const MonitorRecord& monitor,
                                                                    std::vector<std::uint64_t> left_out) = 0;
};

}  // namespace tovenix::platform
