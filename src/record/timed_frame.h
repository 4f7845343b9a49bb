#pragma once
// The recording's one frame type: a picture and the time it stands for on the recording's time line.
// The grab queues it, the compositor holds and composes it, the MP4 writer encodes it and the reader
// hands it back for the exports.

#include "base/rgba_image.h"
#include "record/media_time.h"

namespace tovenix::record {

struct TimedFrame {
  RgbaImage picture;
  MediaTime time;
};

}  // namespace tovenix::record
