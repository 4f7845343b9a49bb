#pragma once
// The chain of nested user-interface elements under a point of a window: the walk down the window's
// element tree on a thread of its own, the bounded wait for what it finds, and the shaping of the
// levels into stage rectangles.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "capture/capture_state.h"
#include "platform/accessibility.h"

namespace tovenix::capture {

// How a search ended; the values are the codes the walk reports.
enum class ChainEnd : int { Complete = 0, Timeout = 1, Depth = 2, NoControls = 3 };
std::string_view end_reason(ChainEnd end);  // "complete", "timeout", "depth", "noControls"

inline constexpr std::chrono::milliseconds kChainBudget{220};
inline constexpr int kMaxDescents = 24;
inline constexpr std::size_t kMaxChildren = 300;

// What the walk is asked: the window, the point in logical desktop units, the monitor's scale and the
// process the window belongs to.
struct WalkRequest {
  std::uint64_t window = 0;
  double x = 0, y = 0;
  double scale = 1;
  std::int32_t process_id = 0;
  platform::ElementBounds frame;  // the window target in physical pixels, for finding its element
};

// The walk itself, on the calling thread: reads the window's element and descends, at each level to
// the last child (of the first 300) that belongs to the window's process, is a control element and
// contains the physical point (right and bottom edges excluded), at most 24 times. Each element found
// is passed to `send_level` (outermost first, in logical desktop units); a false answer means nobody listens
// any more, and the walk stops and returns none. Otherwise it returns how it ended: Complete when no
// deeper element holds the point (or the children cannot be read), Depth after the 24th descent,
// Timeout when the service fails. Every request of the walk ends by `deadline`.
std::optional<ChainEnd> walk_elements(platform::Accessibility& service, const WalkRequest& request,
                                      std::chrono::steady_clock::time_point deadline,
                                      const std::function<bool(const LogicalRect&)>& send_level);

// What a search found: the levels innermost first, in logical desktop units, and how it ended.
struct ChainSearch {
  std::vector<LogicalRect> levels;
  ChainEnd end = ChainEnd::Complete;
};

// Runs walks on threads of their own and waits for them, at most the budget (220 ms) each. At most one walk runs
// at a time: a provider that hangs keeps its walker busy, and a search asked for meanwhile gives up at
// once ("timeout", no levels) instead of starting another thread that would hang too. The walker
// stops on its own at its next report once nobody waits for it.
class ElementWalker {
 public:
  explicit ElementWalker(std::chrono::milliseconds budget = kChainBudget);

  // Blocks the calling thread for at most the budget. Without a service, or when the walker cannot be
  // started, the search ends as a timeout; a process id below 1 ends it as NoControls at once.
  ChainSearch search(platform::Accessibility* service, const WalkRequest& request);

  // Whether a walker thread may still call the service.
  bool walker_busy() const;

 private:
  struct Gate;
  std::shared_ptr<Gate> gate_;
  std::chrono::milliseconds budget_;
};

// Shapes the levels (innermost first, logical desktop units) into stage rectangles on the captured monitor,
// innermost first: drops non-finite, smaller than 8 x 8 and near-duplicate levels, cuts each to the
// monitor (keeping it when 8 x 8 remain), cuts each to the one around it, and drops near-duplicates
// again.
std::vector<StageRect> shape_levels(const std::vector<LogicalRect>& levels, const MonitorRect& monitor);

// "[" then comma-separated {"x":…,"y":…,"width":…,"height":…}, then "]".
std::string write_rects(const std::vector<StageRect>& rects);

}  // namespace tovenix::capture
