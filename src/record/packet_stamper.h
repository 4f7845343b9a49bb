#pragma once
// The recording time of each captured sound packet. Consecutive packets follow each other by their
// sample count: a sound server reports the capture time only as well as its last timing update, and
// stamping by that report would make packets overlap (the mixer trims the overlap away) or leave gaps
// (heard as silence). The count alone would drift from the picture, though, on a device whose clock runs
// apart from the system's (0.1 % is 0.6 s over ten minutes). So the count is pulled towards the
// device's reports slowly: their average offset is followed, and the stamps move towards it by at most
// 0.2 % of the sound's length, which no one hears and which outruns any real device's drift. A report
// far off (samples the server dropped, a device clock far off) anchors the count there at once.

#include <cstdint>
#include <optional>

#include "record/media_time.h"

namespace tovenix::record {

// The most the stamps move towards the reports' average offset, as a share of the sound's length:
// 2 in 1000.
inline constexpr std::int64_t kMaxStampSlewPerMille = 2;

class PacketStamper {
 public:
  // The recording time of a packet of `frames` samples at `rate` that the device reported at `device`.
  MediaTime stamp(MediaTime device, std::uint32_t frames, std::uint32_t rate);
  // The next packet anchors the count again (after a pause, a retake or a new format).
  void reset() { anchor_.reset(); }

 private:
  struct Anchor {
    MediaTime at;              // recording time of the anchored packet's first sample
    std::uint64_t frames = 0;  // input frames from there to the next packet
    MediaTime offset;          // the correction applied so far
    MediaTime seen_offset;     // the reports' average offset from the count
  };
  std::optional<Anchor> anchor_;
};

}  // namespace tovenix::record
