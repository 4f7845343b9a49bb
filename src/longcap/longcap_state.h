#pragma once
// Long capture's part of the managed state: the scroll-hole pass-through and whether the long-edit
// window is open.
//
// While the pass-through is on, the capture overlay lets mouse input through its hole to the window
// underneath, but not over the page's own controls. `set_long_scroll` installs or clears the pass; one
// pointer poll thread per process checks it every 16 ms and has the pass-through applied on the main
// thread (LongCaptureService::apply_scroll_pass_on_main), which keeps the keyboard with the overlay
// while the pointer is over the hole.

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/geometry.h"
#include "base/change_signal.h"
#include "base/lock.h"

namespace tovenix::longcap {

struct LongScrollPass {
  // What the capture window was last set to: taking input everywhere, letting it through the hole, or
  // not yet applied.
  enum class Through : std::uint8_t { Off = 0, On = 1, Unknown = 2 };

  std::vector<StageRect> chrome;  // the page's controls; input over them stays
  StageRect hole;                 // the scroll hole
  Through through = Through::Unknown;
};

class LongScrollState {
 public:
  // Absent while no pass-through is on.
  Locked<std::optional<LongScrollPass>> pass{"long scroll", std::nullopt};
  // The one poll thread exists.
  RunningFlag poll_running;
  // A pass-through check is queued on the main thread; the poll queues at most one at a time.
  RunningFlag pass_pending;
  // Poll threads started since the process began (a diagnostic count).
  std::atomic<std::uint64_t> polls_started{0};

  // The poll's question each round: true while a pass exists. When none does, the poll gives up its
  // flag and looks once more, because a `set_long_scroll` may have installed a pass just after the
  // first look while the flag still read as set (and so started no poll). If a pass is there now, the
  // poll takes the flag back and goes on, unless another poll already took it.
  bool poll_continues() {
    if (pass.lock()->has_value()) return true;
    poll_running.store(false);
    if (!pass.lock()->has_value()) return false;
    return !poll_running.exchange(true);
  }
};

struct LongCaptureState {
  LongScrollState scroll;
  // Set while the long-edit window is open.
  std::atomic<bool> long_edit_open{false};
};

}  // namespace tovenix::longcap
