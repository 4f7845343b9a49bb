/*
 * Answers the page's questions about what can be snapped to in the current capture. A stage point
 * is first matched against the session's window targets; the match is copied out together with the
 * scale and the monitor's rectangle, so the slow element search runs without the session lock. The
 * search works on desktop coordinates, so the monitor's origin is added on the way in, and
 * `shape_levels` gets the monitor's rectangle to turn the found levels into stage rectangles. The
 * replies are JSON text put together by hand.
 */
#include "capture/snap_target_commands.h"

#include <memory>
#include <optional>
#include <vector>

#include "base/numeric.h"
#include "capture/element_chain.h"
#include "core/blocking_pool.h"
#include "core/ops_fields.h"
#include "core/ops_log.h"

namespace tovenix::capture {
namespace {

// Inclusive on all four sides: a point on a window's right or bottom edge still selects it.
bool target_holds(const WindowTarget& t, double x, double y) {
  return t.x <= x && x <= t.x + t.width && t.y <= y && y <= t.y + t.height;
}

// The window under a stage point, with what the search needs from the session and the overlay.
struct FoundWindow {
  WindowTarget target;
  double scale = 1;
  MonitorRect monitor;
};

// The first target that holds the point wins, so where windows overlap the order of the session's
// targets decides. The result is a copy, which stays valid after the lock is released even if the
// session is replaced or ended.
std::optional<FoundWindow> find_window(core::App& app, double x, double y) {
  auto session = app.data.capture.session.lock();
  if (!session->has_value()) return std::nullopt;
  for (const WindowTarget& target : (*session)->targets) {
    if (!target_holds(target, x, y)) continue;
    // Lock order: "session" before "overlay target".
    const std::optional<OverlayTarget> overlay = app.data.capture.overlay_target.get();
    // With no overlay target set, the scale is taken as 1, so logical and physical pixels are then
    // the same.
    return FoundWindow{target, overlay ? overlay->scale : 1.0, (*session)->monitor_rect};
  }
  return std::nullopt;
}

// The target's rectangle in physical desktop pixels.
platform::ElementBounds physical_frame(const FoundWindow& found) {
  // Both edges are scaled and rounded by themselves, instead of the origin and the size, so two
  // windows that share a logical edge also share the physical one. With the monitor at x 1920, a
  // target at x 100 of width 200 and a scale of 1.25, the left edge is 2020 * 1.25 = 2525 and the
  // right edge 2220 * 1.25 = 2775.
  const WindowTarget& t = found.target;
  const auto px = [&](double logical) { return num::round_to<std::int32_t>(logical * found.scale); };
  return {px(t.x + found.monitor.x), px(t.y + found.monitor.y), px(t.x + t.width + found.monitor.x),
          px(t.y + t.height + found.monitor.y)};
}

// Runs the search on the blocking pool and waits for it.
Result<ChainSearch> search_on_blocking_pool(core::App& app, std::shared_ptr<ElementWalker> walker,
                                            const WalkRequest& request) {
  // The service may be null here and is handed on as it is. The job owns a share of the walker and
  // its own copy of the request, so neither depends on the caller's variables.
  platform::Accessibility* service = app.platform.accessibility.get();
  return core::run_on_blocking_pool(
      app.tasks, [walker = std::move(walker), service, request] { return walker->search(service, request); });
}

void log_chain(std::int32_t pid, std::size_t raw, std::size_t levels, ChainEnd end, bool elevated) {
  core::write_ops_event("element_chain", core::OpsFields()
                                             .number("pid", pid)
                                             .number("raw", raw)
                                             .number("levels", levels)
                                             .text("reason", end_reason(end))
                                             .flag("elevated", elevated));
}

Result<std::string> element_chain_with(core::App& app, std::shared_ptr<ElementWalker> walker, double x, double y) {
  const std::optional<FoundWindow> found = find_window(app, x, y);
  // A point over no target is an ordinary answer, not an error; it returns before any work goes to
  // the pool.
  if (!found) return std::string(R"({"levels":[],"controls":true,"elevated":false,"reason":"complete"})");

  // The process id is saturated into 32 bits, and an id below 1 is never asked about: such a
  // window counts as not elevated.
  const std::int32_t pid = num::saturate_int<std::int32_t>(found->target.process_id);
  platform::Accessibility* service = app.platform.accessibility.get();
  const bool elevated = pid >= 1 && service && service->process_access_denied(pid);

  WalkRequest request;
  request.window = found->target.handle;
  // The point stays in logical desktop units, while `frame` below is in physical pixels; `scale`
  // goes along to relate the two.
  request.x = x + found->monitor.x;
  request.y = y + found->monitor.y;
  request.scale = found->scale;
  request.process_id = pid;
  request.frame = physical_frame(*found);
  auto search = search_on_blocking_pool(app, std::move(walker), request);
  if (!search) return fail(search.error());

  const std::vector<StageRect> levels = shape_levels(search->levels, found->monitor);
  // `raw` counts the levels the search found and `levels` those left after shaping, so the log
  // line shows how many the shaping dropped.
  log_chain(pid, search->levels.size(), levels.size(), search->end, elevated);
  // An empty `levels` alone does not clear `controls`; only a search that ended with `NoControls`
  // does.
  const bool controls = search->end != ChainEnd::NoControls;
  return "{\"levels\":" + write_rects(levels) + ",\"controls\":" + (controls ? "true" : "false") +
         ",\"elevated\":" + (elevated ? "true" : "false") + ",\"reason\":\"" + std::string(end_reason(search->end)) +
         "\"}";
}

std::string window_targets_json(core::App& app) {
  std::vector<StageRect> rects;
  {
    // The lock covers only the copying of the rectangles; the text is written after it is
    // released. Without a session the answer is an empty list.
    auto session = app.data.capture.session.lock();
    if (session->has_value()) {
      for (const WindowTarget& t : (*session)->targets) rects.push_back(StageRect{t.x, t.y, t.width, t.height});
    }
  }
  return write_rects(rects);
}

}  // namespace

Status add_snap_target_commands(core::CommandRegistry& registry, std::chrono::milliseconds chain_budget) {
  const auto window_targets = [](core::CommandContext& ctx) { return core::Reply::json(window_targets_json(ctx.app)); };
  // Made once per registration and held by the handler, so each query reaches the same walker and
  // it lives as long as the registered command.
  auto walker = std::make_shared<ElementWalker>(chain_budget);
  const auto element_chain = [walker](core::CommandContext& ctx, double x, double y) -> Result<core::Reply> {
    auto reply = element_chain_with(ctx.app, walker, x, y);
    if (!reply) return fail(reply.error());
    return core::Reply::json(std::move(*reply));
  };
  // There is no permission to ask for on this system: the page's flow goes on as if it were granted.
  const auto request_accessibility = [](core::CommandContext&) { return core::Reply::boolean(true); };
  return core::all_added({registry.add("window_targets", window_targets), registry.add("element_chain", element_chain),
                          registry.add("request_accessibility", request_accessibility)});
}

}  // namespace tovenix::capture
