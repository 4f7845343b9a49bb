#include "record/packet_stamper.h"

#include <algorithm>

#include "base/numeric.h"

namespace tovenix::record {
namespace {

// How far the device's reported capture time may stray from the corrected count before the count is
// anchored again. A sound server's latency reports stray by more than 50 ms now and then (seen with
// PulseAudio, most often while the machine is busy) while no sample is lost; anchoring again on those
// cut a hole of that length into the sound. Real breaks are larger than this.
constexpr MediaTime kRestampTolerance = MediaTime::from_ms(400);
// The weight of each report in the average offset: about a second of 10 ms packets (one in 100), so
// one report straying by 60 ms moves it by well under a millisecond.
constexpr std::int64_t kOffsetWeightDivisor = 100;

MediaTime abs_time(MediaTime t) { return t < MediaTime{} ? MediaTime{} - t : t; }

}  // namespace

MediaTime PacketStamper::stamp(MediaTime device, std::uint32_t frames, std::uint32_t rate) {
  if (anchor_ && rate > 0) {
    const TimeBase samples = sample_base(rate);
    const MediaTime length = from_ticks(frames, samples);
    const MediaTime counted = anchor_->at + from_ticks(num::saturate_int<std::int64_t>(anchor_->frames), samples);
    const MediaTime offset = device - counted;
    if (abs_time(offset - anchor_->offset) <= kRestampTolerance) {
      anchor_->seen_offset +=
          MediaTime::from_ns(rescale_rounded((offset - anchor_->seen_offset).ns(), 1, kOffsetWeightDivisor));
      const MediaTime most = MediaTime::from_ns(rescale_rounded(length.ns(), kMaxStampSlewPerMille, 1000));
      anchor_->offset += std::clamp(anchor_->seen_offset - anchor_->offset, MediaTime{} - most, most);
      anchor_->frames += frames;
      return counted + anchor_->offset;
    }
  }
  anchor_ = Anchor{device, frames, MediaTime{}, MediaTime{}};
  return device;
}

}  // namespace tovenix::record
