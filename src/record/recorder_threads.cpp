/*
 * Each launch fills a job from the session, starts a thread with it and blocks on a shared start
 * slot until that thread reports, giving the caller nothing on success or an error text. The
 * thread handle goes into the session before the wait, so a launch that reports an error still
 * leaves its thread there to be joined. Both jobs carry the session's one recorder state.
 */
#include "record/recorder_threads.h"

#include "record/compositor.h"
#include "record/frame_grab_thread.h"
#include "record/recorder_state.h"

namespace tovenix::record {

std::optional<std::string> launch_compositor(RecordingSession& session, CompositorStart start) {
  auto slot = std::make_shared<StartSlot>();
  ComposeJob job;
  const bool with_sound = start.system_sound || start.microphone;
  // One source is enough for an audio format; with neither, the writer is set up without one.
  job.setup = Mp4WriterSetup{session.path, with_sound ? std::optional<AudioFormat>(AudioFormat{}) : std::nullopt,
                             start.width, start.height, start.fps, /*fragmented=*/true};
  // The receivers live as long as the compositor holds them; the mixer reads them through their inputs.
  struct Receivers {
    std::optional<AudioPacketReceiver> system_sound, microphone;
  };
  auto receivers = std::make_shared<Receivers>(std::move(start.system_sound), std::move(start.microphone));
  if (receivers->system_sound) job.system_sound = receivers->system_sound->input();
  if (receivers->microphone) job.microphone = receivers->microphone->input();
  job.audio_channels = receivers;
  job.state = session.recorder;
  job.finish = session.finish_flag;
  job.start_slot = slot;
  job.log = session.log;
  // An empty holder is made for each launch, before the thread that is handed it starts.
  session.compositor_outcome = std::make_shared<std::optional<Result<WriterSummary>>>();
  session.compositor_thread = start_compose_thread(std::move(job), session.compositor_outcome);
  return wait_start_signal(*slot);
}

std::optional<std::string> launch_frame_grab(RecordingSession& session, platform::ScreenStreams* streams,
                                             const RecordArea& area, std::vector<std::uint64_t> left_out,
                                             std::chrono::milliseconds interval, std::uint32_t fps) {
  if (!streams) return "Screen capture did not start.";
  auto slot = std::make_shared<StartSlot>();
  GrabJob job;
  job.state = session.recorder;
  job.start_slot = slot;
  // This is a bare pointer, so the streams must outlive the grab thread's use of them.
  job.streams = streams;
  job.monitor = area.monitor;
  job.crop = FrameRect{area.x, area.y, area.width, area.height};
  job.left_out = std::move(left_out);
  job.interval = interval;
  job.fps = fps;
  session.frame_grab_thread = start_frame_grab_thread(std::move(job));
  return wait_start_signal(*slot);
}

}  // namespace tovenix::record
