#pragma once
// Starting a recording: the checks of the page's hole, the geometry, the annotation log with its first
// clock anchor, the audio sources and the recorder threads, and installing the session in the slot.

#include <cstdint>
#include <optional>
#include <vector>

#include "base/geometry.h"
#include "base/result.h"
#include "marks/mark_input.h"
#include "record/recording_clock.h"

namespace tovenix::core {
class App;
}

namespace tovenix::record {

struct StartRequest {
  std::uint64_t session = 0;
  StageRect hole;  // relative to the overlay, logical pixels
  double stage_width = 0, stage_height = 0;
  std::uint32_t fps = 30;
  bool system_audio = false;
  bool microphone = false;
  std::optional<std::vector<ProbeInput>> probes;
  std::optional<std::vector<marks::MarkInput>> marks;
};

// The whole start: true when the recording runs, false when the number was stale, or the text shown.
// Blocks (the release lock, the threads' start reports): run it off the main thread.
Result<bool> start_recording(core::App& app, const StartRequest& request);

// Once per run, before the first recording can overwrite it: a working file that a killed run left
// behind is moved into the save folder (ops "record-recovered"). Takes the release lock.
void keep_leftover_recording_once(core::App& app);

}  // namespace tovenix::record
