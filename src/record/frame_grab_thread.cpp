#include "record/frame_grab_thread.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace tovenix::record {
namespace {

// Queues a frame read at `at`, unless a retake or a pause came in while it was read; a grab that was
// due in a frame slot at `due_ms` (recording time) is stamped within that slot.
// Answers the frame's stamp, when it was queued.
std::optional<double> queue_frame(RecorderState& state, std::vector<std::uint8_t>& pixels, const FrameRect& crop,
                                  std::uint64_t epoch, RecorderInstant at, std::optional<double> due_ms,
                                  double period_ms) {
  double time = 0;
  {
    auto guard = state.lock();
    if (guard->retake_epoch != epoch || guard->paused_at) return std::nullopt;
    if (guard->frame_queue.size() >= kFrameQueueCapacity) {
      ++guard->dropped_frames;
      return std::nullopt;
    }
    // Strictly increasing times, even when the clock reads the same twice.
    double read_ms = recording_clock_ms(*guard, at);
    if (due_ms) read_ms = grab_stamp_ms(read_ms, *due_ms, period_ms);
    time = std::max(read_ms, guard->last_frame_time_ms + 0.001);
    guard->last_frame_time_ms = time;
    ++guard->frames;
    guard->frame_queue.push_back(QueuedFrame{std::move(pixels), time, crop.width, crop.height, epoch});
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

RecorderInstant next_grab_due(double served_ms, double now_ms, RecorderInstant now, double period_ms) {
  const double target = (std::floor(served_ms / period_ms) + 1.5) * period_ms;
  if (target <= now_ms) return now;
  return now + std::chrono::duration_cast<RecorderClock::duration>(std::chrono::duration<double, std::milli>(target - now_ms));
}

double grab_stamp_ms(double read_ms, double due_ms, double period_ms) {
  const double slot_end = (std::floor(due_ms / period_ms) + 1) * period_ms;
  // A hundredth of a millisecond inside the slot, so the stamp never lands on the next frame's time.
  return std::min(read_ms, slot_end - 0.01);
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
  std::optional<double> due_ms;  // when the coming grab is due on the recording clock, in a frame slot
  std::optional<double> served_ms;  // recording time of the slot the last grab served
  std::vector<std::uint8_t> pixels;
  const double period_ms = job.fps ? 1000.0 / job.fps : static_cast<double>(job.interval.count());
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
      due_ms.reset();
      served_ms.reset();
    } else {
      drain = drain || std::exchange(pause_seen, false);
      if (drain) stream->drain_pending();
      if (drop_when_queue_full(state)) {
        // The compositor is behind: a read now would only be thrown away, and its time is the
        // compositor's to catch up with. The slot has had its turn.
        served_ms = due_ms;
      } else {
        // A buffer that already has the frame's size is read into as it is, without a fresh allocation.
        if (pixels.empty()) pixels = take_frame_buffer(state);
        auto read = stream->read_frame(job.crop, pixels);
        if (!read) {
          set_recorder_failure(state, read.error());
          break;
        }
        std::optional<double> stamp;
        if (*read == platform::StreamFrame::Picture)
          stamp = queue_frame(state, pixels, job.crop, epoch, RecorderClock::now(), drain ? std::nullopt : due_ms, period_ms);
        // A slot that found nothing new, or no room, has had its turn as well.
        served_ms = stamp ? stamp : due_ms;
      }
    }
    // While paused the recording clock stands still: look again after one interval.
    const RecorderInstant now = RecorderClock::now();
    RecorderInstant due = now + job.interval;
    if (!paused) {
      const double now_ms = recording_clock_ms(*state.lock(), now);
      due = next_grab_due(served_ms.value_or(now_ms), now_ms, now, period_ms);
      due_ms = now_ms + std::chrono::duration<double, std::milli>(due - now).count();
    }
    wait_until_due(state, due);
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
