#include "capture/element_chain.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "base/numeric.h"
#include "base/thread.h"
#include "capture/rect_json.h"

namespace tovenix::capture {
namespace {

using Clock = std::chrono::steady_clock;

// ---- the walk ----

bool is_positive_normal(double v) { return std::isnormal(v) && v > 0; }

// A physical rectangle in logical units; the sides are taken in floating point so no width overflows.
LogicalRect to_logical(const platform::ElementBounds& b, double s) {
  const double left = b.left, top = b.top;
  return LogicalRect{left / s, top / s, (static_cast<double>(b.right) - left) / s,
                   (static_cast<double>(b.bottom) - top) / s};
}

bool holds(const platform::ElementBounds& b, std::int32_t px, std::int32_t py) {
  const bool non_empty = b.left < b.right && b.top < b.bottom;
  return non_empty && b.left <= px && px < b.right && b.top <= py && py < b.bottom;
}

// The last child (among the first kMaxChildren) that the walk may descend into.
std::optional<platform::ElementInfo> last_hit(const std::vector<platform::ElementInfo>& children,
                                              std::int32_t process_id, std::int32_t px, std::int32_t py) {
  std::optional<platform::ElementInfo> hit;
  const std::size_t examined = std::min(children.size(), kMaxChildren);
  for (std::size_t i = 0; i < examined; ++i) {
    const platform::ElementInfo& child = children[i];
    if (child.process_id == process_id && child.control && child.bounds && holds(*child.bounds, px, py)) hit = child;
  }
  return hit;
}

// ---- the channel between the walker and the waiting step ----

struct Level {
  LogicalRect rect;
};
struct Done {
  ChainEnd end;
};
using WalkMessage = std::variant<Level, Done>;

// One-way, one walker to one waiter. Once the waiter has gone, sends fail and queued messages are
// dropped, so a late walker's answers never reach anyone.
class WalkChannel {
 public:
  bool send(WalkMessage message) {
    {
      std::lock_guard lock(mutex_);
      if (receiver_gone_) return false;
      queue_.push_back(std::move(message));
    }
    ready_.notify_one();
    return true;
  }
  void close_sender() {
    {
      std::lock_guard lock(mutex_);
      sender_gone_ = true;
    }
    ready_.notify_one();
  }
  void close_receiver() {
    std::lock_guard lock(mutex_);
    receiver_gone_ = true;
    queue_.clear();
  }
  // The next message; none when the deadline passes or the walker has ended without another.
  std::optional<WalkMessage> receive_until(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    ready_.wait_until(lock, deadline, [this] { return !queue_.empty() || sender_gone_; });
    if (queue_.empty()) return std::nullopt;
    WalkMessage message = std::move(queue_.front());
    queue_.pop_front();
    return message;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<WalkMessage> queue_;
  bool receiver_gone_ = false;
  bool sender_gone_ = false;
};

// ---- shaping ----

// The shaping compares levels before (logical desktop units) and after (stage units) they are moved.
template <class R>
bool near(const R& a, const R& b) {
  return std::abs(a.x - b.x) < 1 && std::abs(a.y - b.y) < 1 && std::abs(a.width - b.width) < 1 &&
         std::abs(a.height - b.height) < 1;
}

bool finite(const LogicalRect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// Keeps each rectangle unless it lies within 1 unit of the last one kept.
std::vector<StageRect> drop_near_duplicates(const std::vector<StageRect>& rects) {
  std::vector<StageRect> kept;
  for (const StageRect& r : rects) {
    if (kept.empty() || !near(r, kept.back())) kept.push_back(r);
  }
  return kept;
}

constexpr double kMinLevelSide = 8;

}  // namespace

std::string_view end_reason(ChainEnd end) {
  switch (end) {
    case ChainEnd::Complete: return "complete";
    case ChainEnd::Timeout: return "timeout";
    case ChainEnd::Depth: return "depth";
    case ChainEnd::NoControls: return "noControls";
  }
  return "timeout";
}

std::optional<ChainEnd> walk_elements(platform::Accessibility& service, const WalkRequest& request,
                                      Clock::time_point deadline,
                                      const std::function<bool(const LogicalRect&)>& send_level) {
  const std::int32_t px = num::round_to<std::int32_t>(request.x * request.scale);
  const std::int32_t py = num::round_to<std::int32_t>(request.y * request.scale);
  const double s = is_positive_normal(request.scale) ? request.scale : 1;

  platform::WindowQuery query;
  query.window = request.window;
  query.process_id = request.process_id;
  query.frame = request.frame;
  query.deadline = deadline;
  query.child_limit = kMaxChildren;
  auto tree = service.open_window(query);
  if (!tree) return ChainEnd::Timeout;
  auto node = (*tree)->window_element();
  if (!node || node->element.process_id != request.process_id) return ChainEnd::Timeout;
  if (node->element.bounds && !send_level(to_logical(*node->element.bounds, s))) return std::nullopt;

  for (int descent = 0; descent < kMaxDescents; ++descent) {
    if (!node->children) return ChainEnd::Complete;
    const auto hit = last_hit(*node->children, request.process_id, px, py);
    if (!hit) return ChainEnd::Complete;
    if (!send_level(to_logical(*hit->bounds, s))) return std::nullopt;
    node = (*tree)->expand(hit->id);
    if (!node) return ChainEnd::Timeout;
  }
  return ChainEnd::Depth;
}

// Set while a walker thread may still call the service.
struct ElementWalker::Gate {
  std::atomic<bool> busy{false};
};

ElementWalker::ElementWalker(std::chrono::milliseconds budget) : gate_(std::make_shared<Gate>()), budget_(budget) {}

bool ElementWalker::walker_busy() const { return gate_->busy.load(); }

ChainSearch ElementWalker::search(platform::Accessibility* service, const WalkRequest& request) {
  if (request.process_id < 1) return {{}, ChainEnd::NoControls};
  if (!service) return {{}, ChainEnd::Timeout};
  bool idle = false;
  if (!gate_->busy.compare_exchange_strong(idle, true)) return {{}, ChainEnd::Timeout};

  auto channel = std::make_shared<WalkChannel>();
  // The walker's requests end when the wait does, so a walker rarely outlives its search.
  const Clock::time_point walk_deadline = Clock::now() + budget_;
  auto started = spawn_thread([service, request, walk_deadline, channel, gate = gate_] {
    // Releases the gate once the service is no longer in use (before Done, so the next search, which
    // may follow at once, finds it free), and tells the waiter when the walk ends without Done.
    struct Finish {
      WalkChannel& channel;
      Gate& gate;
      ~Finish() {
        gate.busy.store(false);
        channel.close_sender();
      }
    } finish{*channel, *gate};
    const auto end = walk_elements(*service, request, walk_deadline,
                                   [&](const LogicalRect& rect) { return channel->send(Level{rect}); });
    gate->busy.store(false);
    if (end) channel->send(Done{*end});
  });
  if (!started) {
    gate_->busy.store(false);
    return {{}, ChainEnd::Timeout};
  }
  started->detach();
  const Clock::time_point deadline = Clock::now() + budget_;

  ChainSearch found{{}, ChainEnd::Timeout};
  while (auto message = channel->receive_until(deadline)) {
    if (const Level* level = std::get_if<Level>(&*message)) {
      found.levels.push_back(level->rect);
    } else {
      found.end = std::get<Done>(*message).end;
      break;
    }
  }
  channel->close_receiver();
  std::reverse(found.levels.begin(), found.levels.end());
  if (found.end == ChainEnd::Complete && found.levels.size() <= 1) found.end = ChainEnd::NoControls;
  return found;
}

std::vector<StageRect> shape_levels(const std::vector<LogicalRect>& levels, const MonitorRect& monitor) {
  std::vector<LogicalRect> usable;
  for (const LogicalRect& r : levels) {
    if (!finite(r) || r.width < kMinLevelSide || r.height < kMinLevelSide) continue;
    if (!usable.empty() && near(r, usable.back())) continue;
    usable.push_back(r);
  }

  // Outermost first from here on, in stage units cut to the monitor.
  std::vector<StageRect> on_stage;
  for (auto it = usable.rbegin(); it != usable.rend(); ++it) {
    const LogicalRect& r = *it;
    if (!(r.width > 0) || !(r.height > 0)) continue;
    const double x0 = std::max(r.x - monitor.x, 0.0), x1 = std::min(r.x + r.width - monitor.x, monitor.width);
    const double y0 = std::max(r.y - monitor.y, 0.0), y1 = std::min(r.y + r.height - monitor.y, monitor.height);
    if (x1 - x0 >= kMinLevelSide && y1 - y0 >= kMinLevelSide) on_stage.push_back(StageRect{x0, y0, x1 - x0, y1 - y0});
  }

  std::vector<StageRect> nested;
  for (const StageRect& r : on_stage) {
    if (nested.empty()) {
      nested.push_back(r);
      continue;
    }
    const StageRect& outer = nested.back();
    const double left = std::max(r.x, outer.x), right = std::min(r.x + r.width, outer.x + outer.width);
    const double top = std::max(r.y, outer.y), bottom = std::min(r.y + r.height, outer.y + outer.height);
    if (right - left >= 1 && bottom - top >= 1) nested.push_back(StageRect{left, top, right - left, bottom - top});
  }

  std::reverse(nested.begin(), nested.end());
  return drop_near_duplicates(nested);
}

std::string write_rects(const std::vector<StageRect>& rects) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const StageRect& r : rects) out.push_back(rect_json(r));
  return out.dump();
}

}  // namespace tovenix::capture
