#pragma once
// The scroll-hole pass-through of a long capture: while it is on, the capture overlay lets mouse input
// through to the window underneath whenever the pointer is inside the hole and not over the page's own
// controls. `set_long_scroll` installs or clears the state; one pointer poll thread per process checks it
// every 16 ms and has the pass-through applied on the main thread. The long capture subsystem reads the
// state and may clear it (through its main-thread jobs in SubsystemServices).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/lock.h"
#include "core/command_args.h"

namespace tovenix::core {

class App;

inline constexpr std::chrono::milliseconds kLongScrollPollPeriod{16};

struct LongScrollPass {
  // What the capture window was last set to: taking input, letting it through, or not yet applied.
  enum class Through : std::uint8_t { Off = 0, On = 1, Unknown = 2 };

  std::vector<OverlayBox> chrome;  // the page's controls, stage coordinates; input over them stays
  OverlayBox hole;                 // the scroll hole, stage coordinates
  Through through = Through::Unknown;
};

class LongScrollState {
 public:
  // Absent while no pass-through is on.
  Locked<std::optional<LongScrollPass>> pass{"long scroll", std::nullopt};
  // The one poll thread exists.
  std::atomic<bool> poll_running{false};
  // A pass-through check is queued on the main thread; the poll queues at most one at a time.
  std::atomic<bool> pass_pending{false};
  // Poll threads started since the process began (a diagnostic count).
  std::atomic<std::uint64_t> polls_started{0};

  // The poll's question each round: true while a state exists. When none does, the poll gives up its
  // flag and looks once more, because a `set_long_scroll` may have installed a state just after the
  // first look while the flag still read as set (and so started no poll). If a state is there now, the
  // poll takes the flag back and goes on, unless another poll already took it.
  bool poll_continues();
};

// The process-wide state.
LongScrollState& long_scroll_state();

// Body of the poll thread: every 16 ms, while a state exists, queues `apply_long_scroll_pass_on_main`
// on the main thread (one at a time); ends when the state is gone.
void run_long_scroll_poll(App& app);

}  // namespace tovenix::core
