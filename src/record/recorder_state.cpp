/*
 * Implements the state through which a recording's threads meet: time with the pauses taken out,
 * reuse of frame buffers, the first failure, sleeping and waking, and the reports of thread
 * starts. The record and the wake-up counter have separate mutexes, and wake() takes only the
 * counter's, so it can be called with the record locked. A failing thread reports twice, to the
 * record for the stop and to the StartSlot for whoever waits in wait_start_signal.
 */
#include "record/recorder_state.h"

#include <algorithm>
#include <limits>

#include "base/panic.h"

namespace tovenix::record {

RecorderState::RecorderState(RecorderInstant started_at) { record_.started_at = started_at; }

void RecorderState::wake() {
  {
    // Raising the counter under the lock keeps a wake from falling between a waiter's check and
    // its sleep, where the notification would be lost.
    std::lock_guard lock(signal_mutex_);
    ++wake_count_;
  }
  signal_.notify_all();
}

std::uint32_t RecorderState::wake_count() const {
  std::lock_guard lock(signal_mutex_);
  return wake_count_;
}

void RecorderState::request_grab_stop() {
  // Stored before the wake, so a thread woken by it sees the request.
  grab_stop_.store(true, std::memory_order_release);
  wake();
}

void wait_recorder_signal(RecorderState& state, std::chrono::nanoseconds timeout) {
  if (timeout <= std::chrono::nanoseconds::zero()) return;
  std::unique_lock lock(state.signal_mutex_);
  const std::uint32_t seen = state.wake_count_;
  // Tested for inequality, so the counter may wrap round, and a spurious wake-up goes back to
  // sleep.
  const auto moved = [&] { return state.wake_count_ != seen; };
  // Whole milliseconds, rounded up, as the waits are specified; a deadline past the clock's range
  // means no limit.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(timeout);
  const auto now = RecorderClock::now();
  // Compares with the room left on the clock, because now + wait itself could overflow.
  if (wait > std::chrono::duration_cast<std::chrono::milliseconds>(RecorderInstant::max() - now)) {
    state.signal_.wait(lock, moved);
    return;
  }
  state.signal_.wait_until(lock, now + wait, moved);
}

MediaTime recording_time(const RecorderRecord& record, RecorderInstant at) {
  using Duration = RecorderClock::duration;
  // Clamps at zero, so an instant before the start gives 0 and not a negative time.
  const auto minus = [](Duration a, Duration b) { return a > b ? a - b : Duration::zero(); };
  const Duration since_start = minus(at - RecorderInstant{}, record.started_at - RecorderInstant{});
  Duration paused = record.paused_total;
  // The running pause is not yet in paused_total. With 3 s paused earlier and a pause begun at 10
  // s, an instant at 14 s gives 14 - 3 - 4 = 7 s, the same as at 10 s.
  if (record.paused_at) paused += minus(at - RecorderInstant{}, *record.paused_at - RecorderInstant{});
  return MediaTime::from_duration(minus(since_start, paused));
}

RecordingClock recording_clock(std::shared_ptr<RecorderState> state) {
  // The closure shares ownership of the state and locks it on each call, so it must not be called
  // by a thread that holds the guard.
  return [state = std::move(state)](RecorderInstant at) {
    auto guard = state->lock();
    return recording_time(*guard, at);
  };
}

void recycle_frame_buffer(RecorderState& state, std::vector<std::uint8_t> buffer) {
  if (buffer.empty()) return;
  auto guard = state.lock();
  // With the store full the buffer is freed on return, after the lock is released.
  if (guard->spare_buffers.size() < kSpareFrameBuffers) guard->spare_buffers.push_back(std::move(buffer));
}

std::vector<std::uint8_t> take_frame_buffer(RecorderState& state) {
  auto guard = state.lock();
  if (guard->spare_buffers.empty()) return {};
  // The buffer comes back with the size and bytes it was handed in with.
  std::vector<std::uint8_t> buffer = std::move(guard->spare_buffers.back());
  guard->spare_buffers.pop_back();
  return buffer;
}

void set_recorder_failure(RecorderState& state, std::string text) {
  {
    auto guard = state.lock();
    if (!guard->failure) guard->failure = std::move(text);
  }
  state.wake();
}

double native_clock_now() {
  // Initialised once, even when threads race, and before the reading below, so the result is never
  // negative.
  static const RecorderInstant origin = RecorderClock::now();
  return std::chrono::duration<double>(RecorderClock::now() - origin).count();
}

void StartSlot::publish_start_result(StartOutcome outcome) {
  {
    std::lock_guard lock(mutex_);
    // Lets a thread that fails after reporting ready call report() without changing that answer.
    if (outcome_) return;
    outcome_ = std::move(outcome);
  }
  signal_.notify_all();
}

std::optional<std::string> wait_start_signal(StartSlot& slot, std::chrono::milliseconds limit) {
  std::unique_lock lock(slot.mutex_);
  // The predicate also catches an outcome published before the wait began.
  if (!slot.signal_.wait_for(lock, limit, [&] { return slot.outcome_.has_value(); })) {
    return "Screen capture did not start.";
  }
  if (const auto* text = std::get_if<std::string>(&*slot.outcome_)) return *text;
  return std::nullopt;
}

Thread start_recorder_thread(std::function<void()> body, std::shared_ptr<RecorderState> state,
                             std::shared_ptr<StartSlot> slot, std::string failure) {
  // Copies its captures, because it may run on the new thread after this function has returned.
  auto report = [state, slot, failure] {
    set_recorder_failure(*state, failure);
    slot->publish_start_result(failure);
  };
  auto started = spawn_thread([body = std::move(body), report] {
    if (!run_guarded(body)) report();
  });
  if (!started) {
    report();
    return {};
  }
  return std::move(*started);
}

}  // namespace tovenix::record
