#pragma once
// What the hint and notice windows have in common: a slot that hands the newest message to one worker
// thread, passes that find or build their window on the main thread, and generations that tell a pass
// whether its message was hidden while the window was being built.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/lock.h"
#include "base/thread.h"
#include "capture/capture_state.h"
#include "core/app.h"
#include "core/main_thread.h"
#include "platform/webview_shell.h"

namespace tovenix::capture {

// One kind of message window.
struct WindowKind {
  std::string_view label;
  std::string_view log_event;
  platform::WindowOptions options;
  std::atomic<std::uint64_t>* generation;
  std::atomic<std::uint64_t>* hidden_generation;
};

// Raises `value` to `target` unless it already holds at least that much.
void raise_generation(std::atomic<std::uint64_t>& value, std::uint64_t target);

// The outer top-left corner, in physical pixels, that centres a window of the given logical size on
// the monitor under the pointer; none when no monitor is known.
std::optional<std::pair<std::int32_t, std::int32_t>> centre_on_pointer_monitor(core::App& app, double width,
                                                                               double height);

// Physical pixels per logical pixel on the monitor under the pointer, or where a new window opens when
// no monitor is known there.
double pointer_monitor_scale(core::App& app);

// One pass for message generation `generation`, on the main thread: finds or builds the window, then
// calls `present` when the message is still wanted.
void run_window_pass(core::App& app, const WindowKind& kind, std::uint64_t round, std::uint64_t generation,
                     const std::function<void()>& present);

// Takes messages from the slot until it is empty; each message gets one pass on the main thread, which
// calls `present(app, message, generation)` when the message is still wanted. The worker waits for each
// pass (at most the main-thread wait), so messages that arrive meanwhile collapse into the newest one.
template <class Pending, class Present>
void run_window_worker(core::App& app, Locked<WindowSlot<Pending>>& slot, const WindowKind& kind, Present present) {
  for (;;) {
    std::optional<Pending> pending;
    std::uint64_t generation = 0;
    {
      auto guard = slot.lock();
      if (!guard->pending) {
        guard->worker_running = false;
        return;
      }
      pending = std::exchange(guard->pending, std::nullopt);
      generation = guard->generation;
    }
    const std::uint64_t round = app.next_round();
    // The pass owns copies of what it touches: after a time-out it may still run later.
    auto pass = [&app, kind, round, generation, present, message = std::move(*pending)] {
      run_window_pass(app, kind, round, generation, [&] { present(app, message, generation); });
    };
    (void)core::run_on_main_and_wait(app, std::move(pass));
  }
}

// Puts a message into the slot and starts the worker unless one is running. A worker that cannot be
// started leaves the message in the slot and the flag clear, so the next message tries again.
template <class Pending, class Present>
void hand_to_worker(core::App& app, Locked<WindowSlot<Pending>>& slot, const WindowKind& kind, Pending message,
                    std::uint64_t generation, Present present) {
  {
    auto guard = slot.lock();
    guard->pending = std::move(message);
    guard->generation = generation;
    if (guard->worker_running) return;
    guard->worker_running = true;
  }
  auto started = spawn_thread([&app, &slot, kind, present] { run_window_worker(app, slot, kind, present); });
  if (started) {
    started->detach();
    return;
  }
  slot.lock()->worker_running = false;
}

}  // namespace tovenix::capture
