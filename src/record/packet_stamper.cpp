#include "record/packet_stamper.h"

#include <algorithm>
#include <cmath>

namespace tovenix::record {
namespace {

// How far the device's reported capture time may stray from the corrected count before the count is
// anchored again. A sound server's latency reports stray by more than 50 ms now and then (seen with
// PulseAudio, most often while the machine is busy) while no sample is lost; anchoring again on those
// cut a hole of that length into the sound. Real breaks are larger than this.
constexpr double kRestampToleranceMs = 400;
// The weight of each report in the average offset: about a second of 10 ms packets, so one report
// straying by 60 ms moves it by well under a millisecond.
constexpr double kOffsetWeight = 0.01;

}  // namespace

double PacketStamper::stamp(double device_ms, std::uint32_t frames, double rate) {
  if (anchor_ && rate > 0) {
    const double length_ms = frames * 1000.0 / rate;
    const double counted_ms = anchor_->at_ms + anchor_->frames * 1000.0 / rate;
    const double offset = device_ms - counted_ms;
    if (std::abs(offset - anchor_->offset_ms) <= kRestampToleranceMs) {
      anchor_->seen_offset_ms += kOffsetWeight * (offset - anchor_->seen_offset_ms);
      const double most = kMaxStampSlew * length_ms;
      anchor_->offset_ms += std::clamp(anchor_->seen_offset_ms - anchor_->offset_ms, -most, most);
      anchor_->frames += frames;
      return counted_ms + anchor_->offset_ms;
    }
  }
  anchor_ = Anchor{device_ms, frames, 0, 0};
  return device_ms;
}

}  // namespace tovenix::record
