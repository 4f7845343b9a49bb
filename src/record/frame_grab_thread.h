#pragma once
// The frame-grab thread of a recording: reads the recorded rectangle of the monitor once per frame of
// the recording, in the middle of each frame slot of the recording clock (however long a read takes),
// stamps each frame with the recording clock and puts it into the recorder state's queue of at most six
// frames. It never waits for the compositor: a full queue drops the new frame (counted).

#include <chrono>
#include <memory>
#include <thread>

#include "base/thread.h"

#include "platform/display.h"
#include "platform/screen_stream.h"
#include "record/recorder_state.h"

namespace tovenix::record {

struct GrabJob {
  std::shared_ptr<RecorderState> state;
  std::shared_ptr<StartSlot> start_slot;
  platform::ScreenStreams* streams = nullptr;
  platform::MonitorRecord monitor;
  FrameRect crop;  // physical pixels of the monitor
  std::chrono::milliseconds interval{33};
  std::uint32_t fps = 0;  // the recording's rate: grabs keep to its frame slots (0: every interval)
  std::vector<std::uint64_t> left_out{};  // windows kept out of the frames: the capture overlay
};

// The thread body; ends when the recorder's grab stop is requested or reading fails.
void run_frame_grab_thread(GrabJob job);

// Starts the thread (join it after requesting the grab stop).
Thread start_frame_grab_thread(GrabJob job);

// When the next grab is due: in the middle of the frame slot (one tick of `period`) after the one the
// last grab served (`served`, recording time), so each frame the compositor writes (at k x period)
// finds a capture made half a period before it; at once (`now`, whose recording time is `now_time`) when
// that moment has passed, as after a late wake-up or a long read.
RecorderInstant next_grab_due(MediaTime served, MediaTime now_time, RecorderInstant now, TimeBase period);

// The recording time a capture read at `read` is stamped with when it was due at `due`: its read
// time, but no later than the end of the frame slot it was due in. A grab the machine woke late still
// serves its own slot, instead of serving the next one as well (a repeated frame) and leaving the
// capture after it nothing to show (a skipped one); the picture is then at most one period older than
// its stamp says.
MediaTime grab_stamp(MediaTime read, MediaTime due, TimeBase period);

// The grab's frame slots: one per frame at `fps`, or one per `interval` when no rate is set.
TimeBase grab_period(std::uint32_t fps, std::chrono::milliseconds interval);

// round(max(1000 / fps, 4)) ms, fps taken as at least 1.
std::chrono::milliseconds grab_interval_for(std::uint32_t fps);

}  // namespace tovenix::record
