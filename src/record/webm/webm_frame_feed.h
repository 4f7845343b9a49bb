#pragma once
// The frames of the export's range, read and converted to I420 on a thread of their own one frame
// ahead of the encoder, so decoding the recording and converting its colours overlap the VP9 encoding.
// A reader opened to decode on the reading thread keeps its decoding on that one thread too.
// At most one converted frame waits to be taken, beside the one being read. A reading thread that
// cannot start, or ends by a panic, fails the taker instead of leaving it waiting.

#include <cstdint>
#include <memory>
#include <optional>

#include "base/result.h"
#include "record/export/export_recording.h"
#include "record/media_time.h"
#include "record/mp4_reader.h"
#include "record/webm/webm_media.h"

namespace tovenix::record {

struct FedFrame {
  Result<I420Frame> picture;  // the conversion's outcome, to be looked at when the frame's turn comes
  MediaTime time;             // from the range start
};

class WebmFrameFeed {
 public:
  // Reads on from where `reader` stands (moved to the range already), as next_webm_frame does.
  WebmFrameFeed(std::unique_ptr<Mp4VideoReader> reader, MediaTime start, MediaTime end);
  // Stops the reading and waits for its thread.
  ~WebmFrameFeed();
  WebmFrameFeed(const WebmFrameFeed&) = delete;
  WebmFrameFeed& operator=(const WebmFrameFeed&) = delete;

  // The next frame of the range, none after it, or the reader's error. While it waits, the ticker is
  // asked whether to go on (at no progress), so a cancel is answered even while frames before the
  // range are being skipped.
  Result<std::optional<FedFrame>> next(ExportTicker& ticker);
  // Hands back the planes of a frame that has been encoded: the next frame is converted into them
  // instead of into newly made and cleared memory.
  void reuse(I420Frame&& done);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace tovenix::record
