// libFuzzer target: the WebM read-back. Any bytes must give a summary or "broken", with no read
// outside the data, no unbounded recursion and no huge allocation; a summary is also put through the
// check so its arithmetic runs on hostile values.

#include <cstddef>
#include <cstdint>
#include <span>

#include "record/webm/webm_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovenix::record;
  MemoryByteSource source(std::span<const std::uint8_t>(data, size));
  if (auto summary = read_webm_summary(source)) {
    WebmExpectation expected;
    expected.frame_duration_ns = 33'333'333;
    expected.width = 64;
    expected.height = 48;
    expected.video_packets = summary->video_blocks;
    expected.last_video_ns = summary->last_video_ns;
    expected.sound = summary->audio_blocks > 0;
    expected.sound_packets = summary->audio_blocks;
    expected.sound_allowance_s = 1e9;
    (void)check_webm_summary(*summary, expected);
  }
  return 0;
}
