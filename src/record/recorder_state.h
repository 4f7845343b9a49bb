#pragma once
// What the recorder threads of one recording share: the recording clock (paused stretches left out),
// the small queue of grabbed frames between the frame-grab thread and the compositor thread, the stop
// time, the first failure, the retake epoch and the counters the status command reports. One mutex
// guards the record; each critical section is short. Waiting goes through a wake-up counter: every
// change a recorder thread must see is followed by `wake()`, which raises the counter and wakes every
// waiter, so a waiter never misses a change made between reading the state and going to sleep.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/thread.h"
#include "record/media_time.h"
#include "record/timed_frame.h"

namespace tovenix::record {

using RecorderClock = std::chrono::steady_clock;
using RecorderInstant = RecorderClock::time_point;

inline constexpr std::size_t kFrameQueueCapacity = 6;
// Picture buffers the compositor has finished with, kept for the grab thread's next reads. A round of
// the compositor that catches up frees up to a queue's worth at once; keeping them all spares the grab
// a fresh allocation (cleared page by page) for every frame of the next burst.
inline constexpr std::size_t kSpareFrameBuffers = kFrameQueueCapacity;

// One grabbed frame on its way to the compositor.
struct QueuedFrame {
  TimedFrame frame;         // stamped on the recording clock
  std::uint64_t epoch = 0;  // the retake epoch it was grabbed under
};

// The mutex-guarded part of the state.
struct RecorderRecord {
  std::optional<MediaTime> stop_time;
  std::deque<QueuedFrame> frame_queue;
  // Buffers of composed captures that go round again: a frame-sized buffer made afresh for every grab
  // costs more than the read itself (the allocation's page faults and its zero fill).
  std::vector<std::vector<std::uint8_t>> spare_buffers;
  std::optional<std::string> failure;
  RecorderInstant started_at{};
  RecorderClock::duration paused_total{};
  std::optional<RecorderInstant> paused_at;
  std::uint64_t dropped_frames = 0;
  std::uint64_t frames = 0;
  // Whether the frames leave the capture overlay out (its window was named to a stream that leaves
  // windows out): the page then keeps its clock inside the recorded hole.
  bool overlay_left_out = false;
  std::uint64_t retake_epoch = 0;
  std::optional<MediaTime> last_frame_time;  // of the newest frame queued in this take
  // Written by the compositor thread as it writes frames, for the status command: frames written to
  // the file in this epoch, and how many of them repeated the previous captured frame because no newer
  // one had arrived.
  std::uint64_t composed_frames = 0;
  std::uint64_t duplicated_frames = 0;
};

class RecorderState {
 public:
  explicit RecorderState(RecorderInstant started_at);
  RecorderState(const RecorderState&) = delete;
  RecorderState& operator=(const RecorderState&) = delete;

  // The record under the lock; keep the guard only for a short section and take no other lock while
  // holding it (the annotation log's mutex in particular).
  class Guard {
   public:
    explicit Guard(RecorderState& state) : lock_(state.mutex_), record_(state.record_) {}
    RecorderRecord& operator*() { return record_; }
    RecorderRecord* operator->() { return &record_; }

   private:
    std::unique_lock<std::mutex> lock_;
    RecorderRecord& record_;
  };
  Guard lock() { return Guard(*this); }

  // Raises the wake-up counter and wakes every waiter. May be called with or without the record's
  // lock held.
  void wake();
  std::uint32_t wake_count() const;

  // Set once by whoever ends the frame-grab thread (stop, drop, failed start); followed by a wake.
  void request_grab_stop();
  bool grab_stop_requested() const { return grab_stop_.load(std::memory_order_acquire); }

 private:
  friend void wait_recorder_signal(RecorderState& state, std::chrono::nanoseconds timeout);

  std::mutex mutex_;
  RecorderRecord record_;
  // The wake-up counter has a small lock of its own so that a wake from inside the record's critical
  // section needs no second acquisition of the record's mutex.
  mutable std::mutex signal_mutex_;
  std::condition_variable signal_;
  std::uint32_t wake_count_ = 0;
  std::atomic<bool> grab_stop_{false};
};

// Waits until the wake-up counter moves past the value it has on entry, or the time passes. A zero
// or negative timeout returns at once; one too large for the clock waits without limit.
void wait_recorder_signal(RecorderState& state, std::chrono::nanoseconds timeout);

// Recording time at `at`: time since the start less the paused time (including the running pause);
// never negative, standing still while paused.
MediaTime recording_time(const RecorderRecord& record, RecorderInstant at);

// The clock the audio sources stamp their packets with: locks the state and reads the recording time
// at the given instant.
using RecordingClock = std::function<MediaTime(RecorderInstant)>;
RecordingClock recording_clock(std::shared_ptr<RecorderState> state);

// Hands a captured frame's buffer back for a later grab (kept while fewer than kSpareFrameBuffers wait).
void recycle_frame_buffer(RecorderState& state, std::vector<std::uint8_t> buffer);
// A buffer kept for reuse, or an empty one when none waits.
std::vector<std::uint8_t> take_frame_buffer(RecorderState& state);

// Records the first failure of the recording; later ones are ignored. Wakes every waiter.
void set_recorder_failure(RecorderState& state, std::string text);

// Seconds since a process-wide origin fixed the first time this clock is read. Clock probes carry it.
double native_clock_now();

// How a recorder thread reports its start: ready, or the failure text.
struct StartReady {};
using StartOutcome = std::variant<StartReady, std::string>;

class StartSlot {
 public:
  // Stores the outcome once (a second publish is ignored) and wakes the waiter.
  void publish_start_result(StartOutcome outcome);

 private:
  friend std::optional<std::string> wait_start_signal(StartSlot& slot, std::chrono::milliseconds limit);
  std::mutex mutex_;
  std::condition_variable signal_;
  std::optional<StartOutcome> outcome_;
};

inline constexpr std::chrono::milliseconds kThreadStartWait{5000};

// Waits for the thread's start report: none for ready, the failure text as it came, and
// "Screen capture did not start." when nothing came within `limit`.
std::optional<std::string> wait_start_signal(StartSlot& slot, std::chrono::milliseconds limit = kThreadStartWait);

// Starts one of the recorder's threads inside a panic boundary. A body that fails unexpectedly (an
// escaping exception) or a thread that cannot start ends with `failure` as the recorder's failure and
// as the start report, so a start that waits and a stop that joins both hear it, and the program goes on.
Thread start_recorder_thread(std::function<void()> body, std::shared_ptr<RecorderState> state,
                             std::shared_ptr<StartSlot> slot, std::string failure);

}  // namespace tovenix::record
