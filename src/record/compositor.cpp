#include "record/compositor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>

#include "core/ops_fields.h"
#include "record/audio_mixer.h"
#include "record/compositor_state.h"

namespace tovenix::record {
namespace {

using namespace std::chrono_literals;

constexpr MediaTime kMixerLag = MediaTime::from_ms(150);
constexpr auto kRoundWait = 5ms;

// The captures kept for that lag may hold at most this many bytes; past it the oldest is composed at
// once, so large regions get a shorter margin rather than unbounded memory.
constexpr std::uint64_t kWaitingCaptureBytes = std::uint64_t{128} << 20;

std::string disk_full_text(MediaTime kept_up_to) {
  char kept[32];
  std::snprintf(kept, sizeof kept, "%.1f", kept_up_to.seconds());
  return std::string("The disk is full. The recording was kept up to ") + kept + " s.";
}

void remove_quietly(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// Everything the thread owns while it runs.
struct Composer {
  ComposeJob job;
  std::unique_ptr<Mp4Writer> writer;
  CompositorState state;
  std::optional<AudioMixer> mixer;
  std::uint64_t epoch = 0;
  std::optional<RecorderInstant> waiting_since;
  // Captures taken from the grab queue and not yet composed, oldest first, and their size.
  std::deque<QueuedFrame> waiting_captures;
  std::uint64_t waiting_bytes = 0;

  bool has_audio() const { return job.system_sound.has_value() || job.microphone.has_value(); }

  Mp4WriterSetup writer_setup() const {
    Mp4WriterSetup setup = job.setup;
    if (!has_audio()) setup.audio.reset();
    return setup;
  }

  void new_mixer() {
    mixer.emplace(job.system_sound.has_value(), job.microphone.has_value(),
                  job.setup.audio.value_or(AudioFormat{}));
  }

  Status pump(MediaTime target, bool final) {
    return pump_audio_mixer(*mixer, job.system_sound, job.microphone, *writer, target, final);
  }

  // A failure that ends the thread: kept as the recorder's failure too, so status can report it. A
  // disk that filled up ends the writing but not the recording's worth: the file holds every fragment
  // that reached the disk, and the stop hands it to the page as a clip cut short.
  Result<WriterSummary> end_with(std::string text) {
    if (writer && writer->out_of_space()) {
      WriterSummary kept = keep_cut_short_mp4(std::move(writer));
      set_recorder_failure(*job.state, disk_full_text(kept.duration));
      return kept;
    }
    set_recorder_failure(*job.state, text);
    return std::unexpected(std::move(text));
  }

  Result<std::uint64_t> fold(MediaTime until) {
    return fold_scenes(state, *job.log, until,
                       [this](const TimedFrame& picture, MediaTime time) {
                         return writer->write_mp4_video_frame(picture, time);
                       });
  }

  // Tells the status command how far the file has come.
  void publish_counts() {
    auto guard = job.state->lock();
    guard->composed_frames = state.frames_composed;
    guard->duplicated_frames = state.duplicated_frames;
  }

  // A retake: a new file at the same path and a fresh start of the frame grid; the held frame stays.
  Status restart(std::uint64_t new_epoch) {
    epoch = new_epoch;
    if (!waiting_captures.empty()) {
      if (auto held = hold(std::move(waiting_captures.back())); !held) return held;
    }
    waiting_captures.clear();
    waiting_bytes = 0;
    drop_mp4_writer(std::move(writer));
    remove_quietly(job.setup.path);
    auto reopened = open_mp4_writer(writer_setup());
    if (!reopened) return fail(reopened.error());
    writer = std::move(*reopened);
    std::optional<TimedFrame> held = std::move(state.held);
    state = new_compositor_state(job.setup.width, job.setup.height, job.setup.fps);
    if (held) {
      held->time = MediaTime{};
      state.held = std::move(held);
      state.held_serial = 1;
    }
    new_mixer();
    publish_counts();
    return {};
  }

  // Whether every change the page reported sent has arrived; fails once they are late by too much.
  Result<bool> events_arrived(RecorderInstant now) {
    std::uint64_t accepted = 0, sent = 0;
    {
      auto log = job.log->lock();
      accepted = log->accepted_count;
      sent = log->sent_count;
    }
    if (accepted >= sent) {
      waiting_since.reset();
      return true;
    }
    if (!waiting_since) waiting_since = now;
    if (std::chrono::duration<double>(now - *waiting_since).count() > kEventArrivalWaitSec) {
      return fail("The annotation events did not arrive in time (" + std::to_string(accepted) + " of " +
                  std::to_string(sent) + ").");
    }
    return false;
  }

  // Makes `frame` the held capture; the buffer of the one it replaces goes back to the grab thread.
  Status hold(QueuedFrame frame) {
    std::vector<std::uint8_t> replaced;
    if (state.held) replaced = std::move(state.held->picture.pixels);
    auto held = hold_captured_frame(state, std::move(frame));
    if (held) {
      recycle_frame_buffer(*job.state, std::move(replaced));
    } else if (state.held) {
      state.held->picture.pixels = std::move(replaced);
    }
    return held;
  }

  // Moves every capture of the current take from the grab queue to the captures waiting here.
  void take_queued_frames() {
    while (auto frame = pop_queued_frame(*job.state)) {
      waiting_bytes += frame->frame.picture.pixels.size();
      waiting_captures.push_back(std::move(*frame));
    }
  }

  QueuedFrame next_waiting_capture() {
    QueuedFrame frame = std::move(waiting_captures.front());
    waiting_captures.pop_front();
    waiting_bytes -= frame.frame.picture.pixels.size();
    return frame;
  }

  // A waiting capture is due once its time has come, or at once while the waiting ones are over budget.
  bool capture_due(MediaTime until) const {
    return !waiting_captures.empty() &&
           (waiting_captures.front().frame.time <= until || waiting_bytes > kWaitingCaptureBytes);
  }

  // Composes every frame that is due up to each waiting capture's own time, with that capture, for the
  // captures due by `until`, at most a queue's worth per call, so a compositor that is behind still
  // publishes its counts, feeds the sound and sees the stop between rounds. Answers whether no due
  // capture is left: while one waits, composing further would show an older capture than that one.
  Result<bool> compose_captures_until(MediaTime until) {
    take_queued_frames();
    for (std::size_t taken = 0; taken < kFrameQueueCapacity && capture_due(until); ++taken) {
      // Each frame takes an encoder's time: the grab's queue is emptied before every one, so a round
      // that composes several never leaves the grab a full queue to drop into.
      if (taken > 0) take_queued_frames();
      const MediaTime at = waiting_captures.front().frame.time;
      if (auto held = hold(next_waiting_capture()); !held) return std::unexpected(held.error());
      if (auto folded = fold(at); !folded) return std::unexpected(folded.error());
    }
    return !capture_due(until);
  }

  // While changes are still on their way nothing may be composed; the newest capture is held for when
  // they have come, and the older ones go once the waiting captures are over their budget.
  Status hold_captures_while_waiting() {
    take_queued_frames();
    while (waiting_bytes > kWaitingCaptureBytes && waiting_captures.size() > 1) {
      if (auto held = hold(next_waiting_capture()); !held) return held;
    }
    return {};
  }

  Result<WriterSummary> stop_procedure();
  Result<WriterSummary> run();
};

Result<WriterSummary> Composer::stop_procedure() {
  // The grab has stopped: every capture still waiting is composed, a queue's worth at a time.
  const MediaTime every_capture = MediaTime::max();
  for (bool caught_up = false; !caught_up;) {
    auto composed = compose_captures_until(every_capture);
    if (!composed) return end_with(composed.error());
    caught_up = *composed;
  }
  const std::optional<MediaTime> stop = job.state->lock()->stop_time;
  if (!stop) {
    drop_mp4_writer(std::move(writer));
    remove_quietly(job.setup.path);
    return fail("Recording was cancelled.");
  }
  if (auto folded = fold(*stop); !folded) return end_with(folded.error());
  publish_counts();

  std::uint64_t applied = 0, waiting = 0, behind = 0;
  {
    auto log = job.log->lock();
    applied = state.scene_cache.applied;
    waiting = log->events.size() > applied ? log->events.size() - applied : 0;
    const MediaTime last_frame =
        state.frames_composed ? from_ticks(static_cast<std::int64_t>(state.frames_composed - 1), frame_base(state.fps))
                              : MediaTime{};
    if (waiting) behind = count_late_events(log->events, applied, last_frame);
  }
  core::write_ops_event("record-compositor", core::OpsFields()
                                                   .number("epoch", epoch)
                                                   .number("frames", state.frames_composed)
                                                   .number("refused", state.render_failures)
                                                   .number("raw_held", state.held ? 1 : 0)
                                                   .number("applied", applied)
                                                   .number("waiting", waiting)
                                                   .number("queue_peak", state.queue_peak));
  if (behind) {
    set_recorder_failure(*job.state,
                         std::to_string(behind) + " annotation events were behind the last recorded frame.");
  }
  if (auto pumped = pump(*stop, true); !pumped) return end_with(pumped.error());
  Result<WriterSummary> finished = finish_mp4_writer(std::move(writer), *stop);
  if (finished && finished->cut_short) set_recorder_failure(*job.state, disk_full_text(finished->duration));
  return finished;
}

Result<WriterSummary> Composer::run() {
  auto opened = open_mp4_writer(writer_setup());
  if (!opened) {
    job.start_slot->publish_start_result(opened.error());
    return fail(opened.error());
  }
  writer = std::move(*opened);
  job.start_slot->publish_start_result(StartReady{});
  state = new_compositor_state(job.setup.width, job.setup.height, job.setup.fps);
  new_mixer();
  epoch = job.state->lock()->retake_epoch;

  for (;;) {
    const RecorderInstant now = RecorderClock::now();
    std::uint64_t current_epoch = 0;
    MediaTime compose_at;
    {
      auto guard = job.state->lock();
      current_epoch = guard->retake_epoch;
      compose_at = guard->stop_time.value_or(recording_time(*guard, now));
    }
    if (current_epoch != epoch) {
      if (auto restarted = restart(current_epoch); !restarted) return end_with(restarted.error());
      continue;
    }
    if (auto pumped = pump(compose_at - kMixerLag, false); !pumped) return end_with(pumped.error());
    auto ready = events_arrived(now);
    if (!ready) return end_with(ready.error());
    bool behind = false;
    if (!*ready) {
      if (auto held = hold_captures_while_waiting(); !held) return end_with(held.error());
    } else {
      const std::uint64_t composed_before = state.frames_composed;
      const MediaTime lagging = std::max(MediaTime{}, compose_at - kComposeLag);
      auto caught_up = compose_captures_until(lagging);
      if (!caught_up) return end_with(caught_up.error());
      behind = !*caught_up;
      if (!behind) {
        if (auto folded = fold(lagging); !folded) return end_with(folded.error());
      }
      if (state.frames_composed != composed_before) publish_counts();
      if (job.finish->load(std::memory_order_acquire)) return stop_procedure();
    }
    if (!behind) wait_recorder_signal(*job.state, kRoundWait);
  }
}

}  // namespace

std::optional<QueuedFrame> pop_queued_frame(RecorderState& state) {
  auto guard = state.lock();
  while (!guard->frame_queue.empty()) {
    QueuedFrame frame = std::move(guard->frame_queue.front());
    guard->frame_queue.pop_front();
    if (frame.epoch == guard->retake_epoch) return frame;
  }
  return std::nullopt;
}

Result<WriterSummary> run_compose_thread(ComposeJob job) {
  Composer composer;
  composer.job = std::move(job);
  Result<WriterSummary> result = composer.run();
  // A writer still held here belongs to a failed recording; it goes without completing its file.
  if (composer.writer) drop_mp4_writer(std::move(composer.writer));
  composer.job.system_sound.reset();
  composer.job.microphone.reset();
  composer.job.audio_channels.reset();
  return result;
}

Thread start_compose_thread(ComposeJob job, std::shared_ptr<std::optional<Result<WriterSummary>>> outcome) {
  auto state = job.state;
  auto slot = job.start_slot;
  // A thread that fails unexpectedly leaves `outcome` empty; the stop reads that as the writer stopped.
  return start_recorder_thread(
      [job = std::move(job), outcome = std::move(outcome)]() mutable { *outcome = run_compose_thread(std::move(job)); },
      std::move(state), std::move(slot), "The MP4 writer stopped unexpectedly.");
}

}  // namespace tovenix::record
