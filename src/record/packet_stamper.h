#pragma once
// The recording time of each captured sound packet. Consecutive packets follow each other by their
// sample count: a sound server reports the capture time only as well as its last timing update, and
// stamping by that report would make packets overlap or leave gaps, each heard as a click. The count
// alone would drift from the picture, though, on a device whose clock runs apart from the system's (0.1 %
// is 0.6 s over ten minutes), and it keeps any error of the report it started from (PulseAudio's first
// reports after a stream starts can be 150 ms off). So the reports' offset from the count is averaged
// over about a second, and once that average has moved more than `kStampStep` from the correction in
// use, the correction takes the reports' recent median in one step: a single break in the sound, rather
// than a sample moved on every packet, which the ear hears as a buzz. A report far off (samples the
// server dropped, a device clock far off) anchors the count there at once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "record/media_time.h"

namespace tovenix::record {

// How far the stamps may lie from the reports' average before they are moved to them: well inside what
// anyone sees of sound against picture, and so rarely reached by a real device's drift (0.01 % takes
// over three minutes) that the breaks it makes are far apart.
inline constexpr MediaTime kStampStep = MediaTime::from_ms(20);

class PacketStamper {
 public:
  // The recording time of a packet of `frames` samples at `rate` that the device reported at `device`.
  MediaTime stamp(MediaTime device, std::uint32_t frames, std::uint32_t rate);
  // The next packet anchors the count again (after a pause, a retake or a new format).
  void reset() { anchor_.reset(); }

 private:
  // The reports a step takes its median from: 150 to 300 ms of 10 to 20 ms packets, so that one stray
  // report moves nothing.
  static constexpr std::size_t kRecentReports = 15;

  struct Anchor {
    MediaTime at;              // recording time of the anchored packet's first sample
    std::uint64_t frames = 0;  // input frames from there to the next packet
    MediaTime offset{};        // the correction in use
    MediaTime seen_offset{};   // the reports' average offset from the count
    std::array<MediaTime, kRecentReports> recent{};  // the latest offsets, oldest overwritten first
    std::size_t reports = 0;
  };

  static MediaTime recent_median(const Anchor& anchor);

  std::optional<Anchor> anchor_;
};

}  // namespace tovenix::record
