#pragma once
// The compositor thread of a recording: owns the MP4 writer and the audio mixer, takes grabbed frames
// from the recorder state's queue, folds the annotation scene into frames on the recording clock,
// restarts the file on a retake, and on finish drains everything and completes the file (or, with no
// stop time, cancels and deletes it).

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "base/lock.h"
#include "base/result.h"
#include "base/thread.h"
#include "record/annotation_log.h"
#include "record/audio_mixer.h"
#include "record/media_time.h"
#include "record/mp4_writer.h"
#include "record/recorder_state.h"

namespace tovenix::record {

struct ComposeJob {
  Mp4WriterSetup setup;  // its audio format is used only when a source below is present
  // The sources' receiving ends as the mixer reads them (AudioPacketReceiver::input()); absent for a
  // source that is not recorded. `audio_channels` owns the receivers: the thread lets go of it when it
  // ends, which closes the channels and so ends the capture threads that still send.
  std::optional<AudioInput> system_sound;
  std::optional<AudioInput> microphone;
  std::shared_ptr<void> audio_channels;
  std::shared_ptr<RecorderState> state;
  std::shared_ptr<std::atomic<bool>> finish;
  std::shared_ptr<StartSlot> start_slot;
  std::shared_ptr<Locked<AnnotationLog>> log;
};

// Frames are composed this far behind the live clock. The page stamps a change when the user makes it,
// but on a loaded machine the change reaches the log much later (each goes through the web process and
// waits for the one before it to be answered); composing behind the clock lets such a change still land
// in its own frame instead of being refused as late.
inline constexpr MediaTime kComposeLag = MediaTime::from_ms(1000);

// How long composition waits for changes the page reported sent before the recording fails.
inline constexpr double kEventArrivalWaitSec = 0.25;

// The thread body. Its result is the finished file's summary, or why the recording ended without one
// ("Recording was cancelled." for a finish without a stop time).
Result<WriterSummary> run_compose_thread(ComposeJob job);

// Starts the thread; its result lands in `outcome` when the body returns (read it after the join).
Thread start_compose_thread(ComposeJob job, std::shared_ptr<std::optional<Result<WriterSummary>>> outcome);

// Under the recorder state's lock, takes the first queued frame of the current retake epoch, discarding
// older ones before it.
std::optional<QueuedFrame> pop_queued_frame(RecorderState& state);

}  // namespace tovenix::record
