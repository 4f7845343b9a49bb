#include "pins/edge_watcher.h"

#include <chrono>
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
  const bool conflict = ctx.app.data.pins.through_key_held.load();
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
  const LogicalRect& w = pin.window;
  const std::string tips = *relabel(pin.label, PinWindowKind::Pin, PinWindowKind::Tips);
  const std::string handle = *relabel(pin.label, PinWindowKind::Pin, PinWindowKind::Handle);
  if (pin.click_through) {
    const LogicalSize size{kHandleWidth, kHandleHeight};
    const LogicalPoint at = place_companion(c, size.width, size.height, work);
    close_companion(ctx, tips, entry.tips);
    const bool show = p && p->x >= std::min(w.x, at.x) && p->y >= std::min(w.y, at.y) &&
                      p->x <= std::max(w.x + w.width, at.x + size.width) &&
                      p->y <= std::max(w.y + w.height, at.y + size.height) && visible && settled;
    drive_companion(ctx, {handle, size, at, show, true}, entry.handle, scale);
  } else {
    const LogicalPoint at = place_companion(c, kTipWidth, kTipHeight, work);
    const bool show = p && p->x >= w.x && p->x <= w.x + w.width && p->y >= w.y && p->y <= w.y + w.height &&
                      visible && settled;
    drive_companion(ctx, {tips, {kTipWidth, kTipHeight}, at, show, false}, entry.tips, scale);
    close_companion(ctx, handle, entry.handle);
  }
}

void watcher_pass(PinsContext& ctx) {
  const auto count = [&ctx] { return ctx.app.data.pins.pins.lock()->size(); };
  if (count() == 0) {
    ctx.runtime.edge_watcher_running.store(false);
    // A pin made meanwhile either finds the flag clear and starts its own watcher, or this one goes on.
    if (count() == 0 || ctx.runtime.edge_watcher_running.exchange(true)) return;
  } else {
    edge_tick(ctx, sample_cursor_position(ctx.app.platform));
  }
  (void)ctx.app.platform.main_loop->post_after(kEdgePeriod, [&ctx] { watcher_pass(ctx); });
}

}  // namespace

void start_edge_watcher(PinsContext& ctx) {
  if (ctx.runtime.edge_watcher_running.exchange(true)) return;
  if (!ctx.app.platform.main_loop || !ctx.app.platform.main_loop->post_after(kEdgePeriod, [&ctx] { watcher_pass(ctx); })) {
    ctx.runtime.edge_watcher_running.store(false);
  }
}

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
      {"label", std::string(window)}, {"visible", visible}, {"conflict", ctx.app.data.pins.through_key_held.load()}};
  return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tovenix::pins
