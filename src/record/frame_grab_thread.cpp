#include "record/frame_grab_thread.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace tovenix::record {
namespace {

// Consecutive frames of a take are at least this far apart, even when the clock reads the same twice.
constexpr MediaTime kLeastFrameStep = MediaTime::from_us(1);

// Queues a frame read at `at`, unless a retake or a pause came in while it was read; a grab that was
// due in a frame slot at `due` (recording time) is stamped within that slot.
// Answers the frame's stamp, when it was queued.
std::optional<MediaTime> queue_frame(RecorderState& state, std::vector<std::uint8_t>& pixels, const FrameRect& crop,
                                     std::uint64_t epoch, RecorderInstant at, std::optional<MediaTime> due,
                                     TimeBase period) {
  MediaTime time;
  {
    auto guard = state.lock();
    if (guard->retake_epoch != epoch || guard->paused_at) return std::nullopt;
    if (guard->frame_queue.size() >= kFrameQueueCapacity) {
      ++guard->dropped_frames;
      return std::nullopt;
    }
    // Strictly increasing times, even when the clock reads the same twice.
    MediaTime read = recording_time(*guard, at);
    if (due) read = grab_stamp(read, *due, period);
    time = guard->last_frame_time ? std::max(read, *guard->last_frame_time + kLeastFrameStep) : read;
    guard->last_frame_time = time;
    ++guard->frames;
    guard->frame_queue.push_back(
        QueuedFrame{TimedFrame{RgbaImage{crop.width, crop.height, std::move(pixels)}, time}, epoch});
    pixels = {};
  }
  state.wake();
  return time;
}

// Counts a dropped frame when the queue has no room for one more.
bool drop_when_queue_full(RecorderState& state) {
  auto guard = state.lock();
  if (guard->frame_queue.size() < kFrameQueueCapacity) return false;
  ++guard->dropped_frames;
  return true;
}

// Waits until `due`; a wake-up for another reason (a queued frame, a pause) does not bring the grab
// forward, the stop request ends the wait.
void wait_until_due(RecorderState& state, RecorderInstant due) {
  for (auto now = RecorderClock::now(); now < due && !state.grab_stop_requested(); now = RecorderClock::now())
    wait_recorder_signal(state, due - now);
}

}  // namespace

RecorderInstant next_grab_due(MediaTime served, MediaTime now_time, RecorderInstant now, TimeBase period) {
  // The middle of the next slot: 2k + 3 ticks of half a slot.
  const std::int64_t slot = to_ticks_floor(served, period);
  const MediaTime target = from_ticks(2 * slot + 3, TimeBase{period.num, 2 * period.den});
  if (target <= now_time) return now;
  return now + std::chrono::duration_cast<RecorderClock::duration>((target - now_time).duration());
}

MediaTime grab_stamp(MediaTime read, MediaTime due, TimeBase period) {
  const MediaTime slot_end = from_ticks(to_ticks_floor(due, period) + 1, period);
  // A hundredth of a millisecond inside the slot, so the stamp never lands on the next frame's time.
  return std::min(read, slot_end - MediaTime::from_us(10));
}

TimeBase grab_period(std::uint32_t fps, std::chrono::milliseconds interval) {
  return fps ? frame_base(fps) : TimeBase{std::max<std::int64_t>(interval.count(), 1), 1000};
}

std::chrono::milliseconds grab_interval_for(std::uint32_t fps) {
  const double ms = std::max(1000.0 / std::max<std::uint32_t>(fps, 1), 4.0);
  return std::chrono::milliseconds(static_cast<long long>(std::lround(ms)));
}

void run_frame_grab_thread(GrabJob job) {
  RecorderState& state = *job.state;
  const bool names_overlay = !job.left_out.empty();
  auto started = job.streams->start_screen_stream(job.monitor, std::move(job.left_out));
  if (!started) {
    set_recorder_failure(state, started.error());
    job.start_slot->publish_start_result(started.error());
    return;
  }
  std::unique_ptr<platform::ScreenStream> stream = std::move(*started);
  state.lock()->overlay_left_out = names_overlay && stream->leaves_out_windows();
  job.start_slot->publish_start_result(StartReady{});
  if (state.grab_stop_requested()) return;

  std::optional<std::uint64_t> seen_epoch;
  bool pause_seen = false;
  std::optional<MediaTime> due;     // when the coming grab is due on the recording clock, in a frame slot
  std::optional<MediaTime> served;  // recording time of the slot the last grab served
  std::vector<std::uint8_t> pixels;
  const TimeBase period = grab_period(job.fps, job.interval);
  while (!state.grab_stop_requested()) {
    std::uint64_t epoch = 0;
    bool paused = false;
    {
      auto guard = state.lock();
      epoch = guard->retake_epoch;
      paused = guard->paused_at.has_value();
    }
    // Frames the stream made before a retake or during a pause belong to no take.
    bool drain = seen_epoch && *seen_epoch != epoch;
    seen_epoch = epoch;
    if (paused) {
      pause_seen = true;
      due.reset();
      served.reset();
    } else {
      drain = drain || std::exchange(pause_seen, false);
      if (drain) stream->drain_pending();
      if (drop_when_queue_full(state)) {
        // The compositor is behind: a read now would only be thrown away, and its time is the
        // compositor's to catch up with. The slot has had its turn.
        served = due;
      } else {
        // A buffer that already has the frame's size is read into as it is, without a fresh allocation.
        if (pixels.empty()) pixels = take_frame_buffer(state);
        auto read = stream->read_frame(job.crop, pixels);
        if (!read) {
          set_recorder_failure(state, read.error());
          break;
        }
        std::optional<MediaTime> stamp;
        if (*read == platform::StreamFrame::Picture)
          stamp = queue_frame(state, pixels, job.crop, epoch, RecorderClock::now(), drain ? std::nullopt : due, period);
        // A slot that found nothing new, or no room, has had its turn as well.
        served = stamp ? stamp : due;
      }
    }
    // While paused the recording clock stands still: look again after one interval.
    const RecorderInstant now = RecorderClock::now();
    RecorderInstant due_at = now + job.interval;
    if (!paused) {
      const MediaTime now_time = recording_time(*state.lock(), now);
      due_at = next_grab_due(served.has_value() ? *served : now_time, now_time, now, period);
      due = now_time + MediaTime::from_duration(due_at - now);
    }
    wait_until_due(state, due_at);
  }
  stream.reset();
}

Thread start_frame_grab_thread(GrabJob job) {
  auto state = job.state;
  auto slot = job.start_slot;
  return start_recorder_thread([job = std::move(job)]() mutable { run_frame_grab_thread(std::move(job)); },
                               std::move(state), std::move(slot), "Screen capture stopped unexpectedly.");
}

}  // namespace tovenix::record
