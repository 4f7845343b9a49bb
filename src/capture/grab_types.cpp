/*
 * Turns each failure reason into the fixed text key that completes its notice's message name.
 */
#include "capture/grab_types.h"

namespace tovenix::capture {

std::string_view reason_key(FailureReason reason) {
  switch (reason) {
    case FailureReason::AreaTooSmall:
      return "area-too-small";
    case FailureReason::Busy:
      return "busy";
    case FailureReason::NoDisplay:
      return "no-display";
    case FailureReason::FrameUnreadable:
      return "frame-unreadable";
    case FailureReason::OutOfBounds:
      return "out-of-bounds";
    case FailureReason::Unsupported:
      return "unsupported";
  }
  // Reached only by a value that is none of the enumerators, which then reads as unsupported.
  return "unsupported";
}

}  // namespace tovenix::capture
