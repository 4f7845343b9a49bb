#pragma once
// The PCM form every audio stream of the recording engine takes: 16-bit little-endian interleaved
// samples stamped with the recording time of their first sample.

#include <cstdint>
#include <vector>

#include "record/media_time.h"

namespace tovenix::record {

struct AudioFormat {
  std::uint32_t sample_rate = 48000;
  std::uint16_t channels = 2;
  std::uint16_t bits_per_sample = 16;
};

// The tag is the source's retake epoch when the packet was captured; writers ignore it.
struct PcmPacket {
  std::vector<std::uint8_t> bytes;
  MediaTime time;
  std::uint64_t tag = 0;
};

}  // namespace tovenix::record
