#pragma once
// The scroll-hole pass-through of a long capture as the page switches it (`set_long_scroll`): the pass
// itself is long capture's state (longcap/longcap_state.h), applied and cleared by its main-thread jobs
// (longcap/long_capture_service.h); the command installs or clears the pass and keeps the one pointer
// poll thread running while a pass exists.

#include <chrono>
#include <optional>
#include <vector>

#include "base/result.h"
#include "core/command_args.h"
#include "core/dispatcher.h"

namespace tovenix::longcap {

using core::App;

inline constexpr std::chrono::milliseconds kLongScrollPollPeriod{16};

// Body of the poll thread: every 16 ms, while a pass exists, queues the long capture's
// `apply_scroll_pass_on_main` on the main thread (one at a time); ends when the pass is gone.
void run_long_scroll_poll(App& app);

// Switches the scroll-hole pass-through on (on with a hole) or off (anything else).
Status set_long_scroll(core::CommandContext& ctx, bool on, std::optional<StageRect> hole,
                       std::vector<StageRect> chrome);

}  // namespace tovenix::longcap
