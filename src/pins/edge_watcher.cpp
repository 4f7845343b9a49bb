#include "pins/edge_watcher.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "pins/pin_labels.h"
#include "pins/pin_screen.h"
#include "pins/pin_windows.h"

namespace tovenix::pins {
namespace {

constexpr std::chrono::milliseconds kEdgePeriod{50};
constexpr double kTipWidth = 268, kTipHeight = 152;
constexpr double kHandleWidth = 300, kHandleHeight = 32;
constexpr double kCompanionMargin = 6;

struct PinSnapshot {
  std::string label;
  LogicalRect window;
  bool click_through = false;
  bool tucked = false;
  bool operator==(const PinSnapshot&) const = default;
};

struct Companion {
  std::string label;
  LogicalSize size;
  LogicalPoint at;
  bool show = false;
  bool interactive = false;
};

std::vector<PinSnapshot> snapshot_pins(PinsContext& ctx) {
  std::vector<PinSnapshot> out;
  auto pins = ctx.app.data.pins.pins.lock();
  for (const PinRecord& pin : *pins) {
    out.push_back({pin.label, pin_window_rect(pin), pin.clickThrough, pin.tuck_edge.has_value()});
  }
  return out;
}

bool differs(double a, double b) { return !(std::fabs(a - b) < 0.5); }

// Whether the pin's companions may show: no drag, and 0.4 s without a change of its window.
bool settle(PinsContext& ctx, CompanionEntry& entry, const LogicalRect& window) {
  bool settled = false;
  const LogicalRect& w = window;
  if (entry.last_frame && (differs(entry.last_frame->x, w.x) || differs(entry.last_frame->y, w.y) ||
                           differs(entry.last_frame->width, w.width) || differs(entry.last_frame->height, w.height))) {
    entry.hold_deadline = ctx.now() + std::chrono::milliseconds(400);
  } else {
    settled = !entry.held && (!entry.hold_deadline || ctx.now() >= *entry.hold_deadline);
  }
  entry.last_frame = window;
  return settled;
}

void close_companion(PinsContext& ctx, const std::string& label, CompanionSlot& slot) {
  if (ctx.shell()->has_window(label)) (void)ctx.shell()->close(label);
  slot = CompanionSlot{};
}

void apply_pass_through(PinsContext& ctx, const std::string& label, CompanionSlot& slot, PassThrough wanted) {
  if (slot.pass_through == wanted) return;
  (void)ctx.shell()->set_ignore_cursor_events(label, wanted == PassThrough::On);
  slot.pass_through = wanted;
}

void drive_companion(PinsContext& ctx, const Companion& c, CompanionSlot& slot, double scale) {
  platform::WebviewShell& shell = *ctx.shell();
  const bool conflict = ctx.app.data.core.through_key_held.load();
  const LogicalPoint target{c.at.x - kCompanionMargin, c.at.y - kCompanionMargin};
  bool interactive = c.interactive;
  if (shell.has_window(c.label)) {
    if (c.show) {
      if (!slot.placed || differs(slot.placed->x, target.x) || differs(slot.placed->y, target.y)) {
        const PhysicalPoint at = to_physical(target, scale);
        (void)shell.place(c.label, at.x, at.y);
        slot.placed = CompanionSlot::Point{target.x, target.y};
      }
    } else {
      interactive = false;
    }
  } else {
    if (!c.show) {
      slot = CompanionSlot{};
      return;
    }
    const LogicalSize size{c.size.width + 2 * kCompanionMargin, c.size.height + 2 * kCompanionMargin};
    if (!shell.create_window(floating_window(c.label, target, size, scale))) return;
    (void)shell.set_ignore_cursor_events(c.label, true);
    slot = CompanionSlot{CompanionSlot::Point{target.x, target.y}, false, conflict, PassThrough::On};
  }
  apply_pass_through(ctx, c.label, slot, interactive ? PassThrough::Off : PassThrough::On);
  if (c.show != slot.shown || conflict != slot.conflict) {
    slot.shown = c.show;
    slot.conflict = conflict;
    nlohmann::ordered_json payload{{"label", c.label}, {"visible", c.show}, {"conflict", conflict}};
    (void)shell.emit(kCompanionStateEvent, payload.dump());
  }
}

// Where the pointer shows a pin's companion: over the pin window (its 12-pixel band included), and for
// a click-through pin anywhere in the box that also holds its handle, so that the handle stays while
// the pointer crosses the gap to it. Edges count as inside.
LogicalRect reach_of(const PinSnapshot& pin, const LogicalRect& work) {
  const LogicalRect& w = pin.window;
  if (!pin.click_through) return w;
  const LogicalPoint at = place_companion(content_rect(w), kHandleWidth, kHandleHeight, work);
  const double left = std::min(w.x, at.x), top = std::min(w.y, at.y);
  const double right = std::max(w.x + w.width, at.x + kHandleWidth);
  const double bottom = std::max(w.y + w.height, at.y + kHandleHeight);
  return {left, top, right - left, bottom - top};
}

bool holds(const LogicalRect& r, const LogicalPoint& p) {
  return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

// The tick runs twenty times a second for every pin, so it asks the window system nothing: the pin's
// place is the frame its record keeps (refreshed whenever the window moves or changes size), the
// monitors and work areas come from the display service's own copy.
void tick_pin(PinsContext& ctx, const PinSnapshot& pin, CompanionEntry& entry, const std::optional<LogicalPoint>& p) {
  const bool visible = !pin.tucked && ctx.shell()->is_visible(pin.label);
  const bool settled = settle(ctx, entry, pin.window);
  const std::optional<PinScreen> screen = screen_of_window(ctx.app.platform, pin.window);
  if (!screen) return;
  const LogicalRect& work = screen->work;
  const double scale = sanitize_scale(screen->scale);
  const LogicalRect c = content_rect(pin.window);
  const std::string tips = *relabel(pin.label, PinWindowKind::Pin, PinWindowKind::Tips);
  const std::string handle = *relabel(pin.label, PinWindowKind::Pin, PinWindowKind::Handle);
  const bool pointed = p && holds(reach_of(pin, work), *p);
  if (pin.click_through) {
    const LogicalPoint at = place_companion(c, kHandleWidth, kHandleHeight, work);
    close_companion(ctx, tips, entry.tips);
    drive_companion(ctx, {handle, {kHandleWidth, kHandleHeight}, at, pointed && visible && settled, true}, entry.handle,
                    scale);
  } else {
    const LogicalPoint at = place_companion(c, kTipWidth, kTipHeight, work);
    drive_companion(ctx, {tips, {kTipWidth, kTipHeight}, at, pointed && visible && settled, false}, entry.tips, scale);
    close_companion(ctx, handle, entry.handle);
  }
}

// ---- resting ----
// The tick only changes something when the pointer comes over a pin (or to a click-through pin's
// handle), while a pin's companions are held or showing, or when the pins themselves or the flags the
// companions show change. Between such moments the watcher rests (see EdgeRest): no tick runs, and the
// pointer is not asked where it is; the pointer's movements and the pin operations wake it.

// What the tick reads besides the pointer, as far as a resting watcher must see it change.
struct PinsAtRest {
  std::vector<PinSnapshot> pins;
  bool hidden = false;
  bool conflict = false;
  bool operator==(const PinsAtRest&) const = default;
};

PinsAtRest pins_at_rest(PinsContext& ctx) {
  return {snapshot_pins(ctx), ctx.app.data.pins.pins_hidden.load(), ctx.app.data.core.through_key_held.load()};
}

// The places where the pointer would make the tick do something, when nothing else would: none while
// some companion shows or waits for its pin to settle, or when the pointer is in one of those places.
std::optional<std::vector<LogicalRect>> resting_reach(PinsContext& ctx, const std::vector<PinSnapshot>& pins,
                                                      const std::optional<LogicalPoint>& pointer) {
  {
    auto table = ctx.runtime.companion.lock();
    const SteadyTime now = ctx.now();
    for (const auto& [label, entry] : *table) {
      if (entry.tips.shown || entry.handle.shown || entry.held || (entry.hold_deadline && now < *entry.hold_deadline)) {
        return std::nullopt;
      }
    }
  }
  std::vector<LogicalRect> reach;
  if (ctx.app.data.pins.pins_hidden.load()) return reach;  // no companion shows, wherever the pointer is
  for (const PinSnapshot& pin : pins) {
    if (pin.tucked) continue;
    const std::optional<PinScreen> screen = screen_of_window(ctx.app.platform, pin.window);
    if (!screen) return std::nullopt;
    reach.push_back(reach_of(pin, screen->work));
    if (pointer && holds(reach.back(), *pointer)) return std::nullopt;
  }
  return reach;
}

void watcher_pass(PinsContext& ctx);

// Whether the watcher now rests; it does not where the pointer's movements cannot be watched, and
// then goes on ticking.
bool rest(PinsContext& ctx, PinsAtRest seen, std::vector<LogicalRect> reach) {
  if (!ctx.app.platform.pointer_motion) return false;
  // Runs on the watch's thread for each movement: the pins are compared as well, so that a change no
  // operation told of is still seen once the pointer moves.
  auto wanted = [&ctx, seen = std::move(seen), reach = std::move(reach)](platform::ScreenPoint at) {
    if (pins_at_rest(ctx) != seen) return true;
    const LogicalPoint p = logical_pointer(ctx.app.platform, at);
    return std::ranges::any_of(reach, [&](const LogicalRect& r) { return holds(r, p); });
  };
  auto wake = [&ctx] { (void)ctx.app.platform.main_loop->post([&ctx] { watcher_pass(ctx); }); };
  return ctx.runtime.edge_rest.begin(*ctx.app.platform.pointer_motion, std::move(wanted), std::move(wake)).has_value();
}

void watcher_pass(PinsContext& ctx) {
  ctx.runtime.edge_rest.end();
  const auto count = [&ctx] { return ctx.app.data.pins.pins.lock()->size(); };
  if (count() == 0) {
    ctx.runtime.edge_watcher_running.store(false);
    // A pin made meanwhile either finds the flag clear and starts its own watcher, or this one goes on.
    if (count() == 0 || ctx.runtime.edge_watcher_running.exchange(true)) return;
  } else {
    const std::optional<LogicalPoint> pointer = sample_cursor_position(ctx.app.platform);
    PinsAtRest seen = pins_at_rest(ctx);
    edge_tick(ctx, pointer);
    if (auto reach = resting_reach(ctx, seen.pins, pointer);
        reach && pins_at_rest(ctx) == seen && rest(ctx, std::move(seen), std::move(*reach))) {
      return;
    }
  }
  (void)ctx.app.platform.main_loop->post_after(kEdgePeriod, [&ctx] { watcher_pass(ctx); });
}

}  // namespace

void start_edge_watcher(PinsContext& ctx) {
  if (ctx.runtime.edge_watcher_running.exchange(true)) return wake_edge_watcher(ctx);
  if (!ctx.app.platform.main_loop || !ctx.app.platform.main_loop->post_after(kEdgePeriod, [&ctx] { watcher_pass(ctx); })) {
    ctx.runtime.edge_watcher_running.store(false);
  }
}

void wake_edge_watcher(PinsContext& ctx) { ctx.runtime.edge_rest.stir(); }

void edge_tick(PinsContext& ctx, const std::optional<LogicalPoint>& pointer) {
  if (!ctx.shell()) return;
  const std::vector<PinSnapshot> pins = snapshot_pins(ctx);
  auto table = ctx.runtime.companion.lock();
  std::erase_if(*table, [&](const auto& entry) {
    return std::ranges::none_of(pins, [&](const PinSnapshot& pin) { return pin.label == entry.first; });
  });
  for (const PinSnapshot& pin : pins) {
    if (!ctx.shell()->has_window(pin.label)) continue;
    tick_pin(ctx, pin, (*table)[pin.label], pointer);
  }
}

std::string companion_state_json(PinsContext& ctx, std::string_view window) {
  const bool tips = window.starts_with("tips-");
  const std::optional<std::string> pin =
      relabel(window, tips ? PinWindowKind::Tips : PinWindowKind::Handle, PinWindowKind::Pin);
  bool visible = false;
  if (pin) {
    auto table = ctx.runtime.companion.lock();
    if (auto found = table->find(*pin); found != table->end()) {
      visible = tips ? found->second.tips.shown : found->second.handle.shown;
    }
  }
  nlohmann::ordered_json reply{
      {"label", std::string(window)}, {"visible", visible}, {"conflict", ctx.app.data.core.through_key_held.load()}};
  return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tovenix::pins
