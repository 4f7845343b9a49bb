#pragma once
// What the session, the stop and the control commands do with a running audio source, in one place.

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"

namespace tovenix::record {

struct AudioSourceHandle;

struct AudioSourceCounts {
  std::uint64_t packets = 0, dropped = 0, frames = 0;
};

// Stops the source and joins its thread: its counters, or its failure text.
Result<AudioSourceCounts> stop_session_audio(AudioSourceHandle& source);
// The text the source's thread left in its failure slot.
std::optional<std::string> audio_source_failure(AudioSourceHandle& source);
void set_audio_paused(AudioSourceHandle& source, bool paused);
// A retake: the source's packets of the old take are dropped from now on.
void advance_audio_epoch(AudioSourceHandle& source);

}  // namespace tovenix::record
