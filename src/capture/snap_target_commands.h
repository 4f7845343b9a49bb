#pragma once
// The page's snap targets: the window rectangles of the current capture, and the chain of nested
// user-interface elements under the pointer inside one of them.

#include <chrono>

#include "base/result.h"
#include "capture/element_chain.h"
#include "core/dispatcher.h"

namespace tovenix::capture {

// Attaches `window_targets`, `element_chain` and `request_accessibility` to `registry`. The commands
// added here share one walker, so at most one element search thread runs for them at a time.
//
// `element_chain` answers {"levels": [stage rectangles, innermost first], "controls", "elevated",
// "reason"}; over no window target it answers no levels, "complete", without a log line.
// `chain_budget`: how long one element-chain query waits for its walk (tests on a loaded machine give
// more).
Status add_snap_target_commands(core::CommandRegistry& registry,
                                std::chrono::milliseconds chain_budget = kChainBudget);

}  // namespace tovenix::capture
