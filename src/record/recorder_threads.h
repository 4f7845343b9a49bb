#pragma once
// Starting the two recorder threads of a session and waiting for their start reports.

#include <chrono>
#include <cstdint>
#include <optional>

#include "base/result.h"
#include "platform/display.h"
#include "platform/screen_stream.h"
#include "record/audio_source.h"
#include "record/record_area.h"
#include "record/recording_slot.h"

namespace tovenix::record {

// What the compositor needs besides what the session holds (recorder state, log, finish flag, path).
struct CompositorStart {
  std::optional<AudioPacketReceiver> system_sound;
  std::optional<AudioPacketReceiver> microphone;
  std::uint32_t width = 0, height = 0;
  std::uint32_t fps = 30;
};

// Starts the compositor thread (it owns the MP4 writer) into `session.compositor_thread` and
// `session.compositor_outcome`, and waits for its start report: none when it runs, else the text.
std::optional<std::string> launch_compositor(RecordingSession& session, CompositorStart start);

// Starts the frame-grab thread on the area of the monitor, leaving the windows `left_out` out of its
// frames, into `session.frame_grab_thread` and waits for its start report.
std::optional<std::string> launch_frame_grab(RecordingSession& session, platform::ScreenStreams* streams,
                                             const RecordArea& area, std::vector<std::uint64_t> left_out,
                                             std::chrono::milliseconds interval, std::uint32_t fps);

}  // namespace tovenix::record
