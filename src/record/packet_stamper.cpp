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
// The weight of each report in the average offset: one in 100, one to two seconds of the 10 to 20 ms
// packets sound devices deliver, so one report straying by 60 ms moves it by well under a millisecond.
constexpr std::int64_t kOffsetWeightDivisor = 100;

MediaTime abs_time(MediaTime t) { return t < MediaTime{} ? MediaTime{} - t : t; }

}  // namespace

MediaTime PacketStamper::recent_median(const Anchor& anchor) {
  const std::size_t n = std::min(anchor.reports, kRecentReports);
  std::array<MediaTime, kRecentReports> sorted = anchor.recent;
  std::nth_element(sorted.begin(), sorted.begin() + n / 2, sorted.begin() + n);
  return sorted[n / 2];
}

MediaTime PacketStamper::stamp(MediaTime device, std::uint32_t frames, std::uint32_t rate) {
  if (anchor_ && rate > 0) {
    Anchor& a = *anchor_;
    const MediaTime counted = a.at + from_ticks(num::saturate_int<std::int64_t>(a.frames), sample_base(rate));
    const MediaTime offset = device - counted;
    if (abs_time(offset - a.offset) <= kRestampTolerance) {
      a.seen_offset += MediaTime::from_ns(rescale_rounded((offset - a.seen_offset).ns(), 1, kOffsetWeightDivisor));
      a.recent[a.reports++ % kRecentReports] = offset;
      if (abs_time(a.seen_offset - a.offset) > kStampStep) a.offset = a.seen_offset = recent_median(a);
      a.frames += frames;
      return counted + a.offset;
    }
  }
  anchor_ = Anchor{.at = device, .frames = frames};
  return device;
}

}  // namespace tovenix::record
