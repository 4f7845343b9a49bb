#include "pins/edge_watcher.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "pins/pin_labels.h"
#include "pins/pin_screen.h"
#include "pins/pin_windows.h"

namespace tovenix::pins {
namespace {

constexpr std::chrono::milliseconds kEdgePeriod{50};
// The page fades a companion out in 0.12 s; its window goes invisible once a frame of that has shown.
constexpr std::chrono::milliseconds kFadeOut{200};
constexpr double kTipWidth = 268, kTipHeight = 152;
// The handle's size until its page has sized its window to its button, which only the page can measure.
constexpr double kHandleWidth = 300, kHandleHeight = 32;
constexpr double kCompanionMargin = 6;

struct PinSnapshot {
  std::string label;
  LogicalRect window;
  bool click_through = false;
  bool tucked = false;
  bool operator==(const PinSnapshot&) const = default;
};

// A pin as the tick places its companions: whether it shows, its screen, its handle's size and the
// reach in which the pointer brings its companion.
struct PinPlace {
  PinSnapshot pin;
  bool visible = false;
  std::optional<PinScreen> screen;
  LogicalSize handle;
  LogicalRect reach;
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

std::string companion_label(const std::string& pin, PinWindowKind kind) { return *relabel(pin, PinWindowKind::Pin, kind); }

// The window a pin's companion slot drives: the one it holds, else its pin's own, made when it shows.
std::string window_of(const CompanionSlot& slot, const std::string& pin, PinWindowKind kind) {
  return slot.window.empty() ? companion_label(pin, kind) : slot.window;
}

// The handle's size as its window was last given it (the page sizes it to its button), less the
// margin round the button; asks the window system nothing.
LogicalSize handle_size(PinsContext& ctx, const std::string& handle, double scale) {
  const std::optional<platform::InnerSize> given = ctx.shell()->given_size(handle);
  if (!given) return {kHandleWidth, kHandleHeight};
  return {std::max(given->width / scale - 2 * kCompanionMargin, 1.0),
          std::max(given->height / scale - 2 * kCompanionMargin, 1.0)};
}

// Where the pointer shows a pin's companion: over the pin window (its 12-pixel band included), and for
// a click-through pin anywhere in the box that also holds its handle, so that the handle stays while
// the pointer crosses the gap to it. Edges count as inside.
LogicalRect reach_of(const PinSnapshot& pin, const LogicalRect& work, LogicalSize handle) {
  const LogicalRect& w = pin.window;
  if (!pin.click_through) return w;
  const LogicalPoint at = place_companion(content_rect(w), handle.width, handle.height, work);
  const double left = std::min(w.x, at.x), top = std::min(w.y, at.y);
  const double right = std::max(w.x + w.width, at.x + handle.width);
  const double bottom = std::max(w.y + w.height, at.y + handle.height);
  return {left, top, right - left, bottom - top};
}

bool holds(const LogicalRect& r, const LogicalPoint& p) {
  return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

// The tick runs twenty times a second for every pin while it has work, so it asks the window system
// nothing: the pin's place is the frame its record keeps (refreshed whenever the window moves or
// changes size), the monitors and work areas come from the display service's own copy, and the
// handle's size is the one its page last gave its window.
std::vector<PinPlace> places_of(PinsContext& ctx, const std::vector<PinSnapshot>& pins) {
  std::vector<PinPlace> places;
  for (const PinSnapshot& pin : pins) {
    PinPlace place;
    place.pin = pin;
    place.visible = !pin.tucked && ctx.shell()->is_visible(pin.label);
    place.screen = screen_of_window(ctx.app.platform, pin.window);
    const double scale = sanitize_scale(place.screen ? place.screen->scale : 1.0);
    place.handle = handle_size(ctx, companion_label(pin.label, PinWindowKind::Handle), scale);
    place.reach = place.screen ? reach_of(pin, place.screen->work, place.handle) : pin.window;
    places.push_back(std::move(place));
  }
  return places;
}

// The shown pins whose reach holds the pointer, in list order (oldest first).
std::vector<std::size_t> pins_holding(const std::vector<PinPlace>& places, const std::optional<LogicalPoint>& p) {
  std::vector<std::size_t> held;
  if (!p) return held;
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (places[i].visible && places[i].screen && holds(places[i].reach, *p)) held.push_back(i);
  }
  return held;
}

// Of pins that overlap, the one on top. That is the newest unless the user raised an older one (a click
// on a pin raises it, and the wheel then zooms that one): the window manager, which stacks them, is
// asked. Where it cannot tell, the newest.
std::size_t topmost_pin(PinsContext& ctx, const std::vector<PinPlace>& places, const std::vector<std::size_t>& held) {
  std::vector<std::uint64_t> handles;
  for (std::size_t i : held) handles.push_back(ctx.shell()->native_handle(places[i].pin.label).value_or(0));
  if (ctx.app.platform.windows) {
    for (std::uint64_t top : ctx.app.platform.windows->stacking_order(handles)) {
      const auto found = std::ranges::find(handles, top);
      if (top != 0 && found != handles.end()) return held[static_cast<std::size_t>(found - handles.begin())];
    }
  }
  return held.back();
}

// The pin whose companion the pointer brings: the topmost of the shown pins whose reach holds it (a card
// per pin would stack them all). The stacking is asked only when more than one does.
std::optional<std::size_t> pointed_pin(PinsContext& ctx, const std::vector<PinPlace>& places,
                                       const std::optional<LogicalPoint>& p) {
  const std::vector<std::size_t> held = pins_holding(places, p);
  if (held.empty()) return std::nullopt;
  return held.size() == 1 ? held.front() : topmost_pin(ctx, places, held);
}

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

// Closes the window the slot drives, if any: never one named after the pin that another pin holds.
void close_companion(PinsContext& ctx, CompanionSlot& slot) {
  if (!slot.window.empty() && ctx.shell()->has_window(slot.window)) (void)ctx.shell()->close(slot.window);
  slot = CompanionSlot{};
}

void apply_pass_through(PinsContext& ctx, const std::string& label, CompanionSlot& slot, PassThrough wanted) {
  if (slot.pass_through == wanted) return;
  (void)ctx.shell()->set_ignore_cursor_events(label, wanted == PassThrough::On);
  slot.pass_through = wanted;
}

// A companion that is not shown leaves no pixel on the screen. Without a compositor its page is
// painted opaque, faded out or not: its window goes invisible at once (a shape without pixels, which
// the X server honours and showing it again costs nothing). With one, its page fades it out, and then
// the window is unmapped, so that a compositor that stops later finds nothing to paint; a compositor
// does not follow a mapped window's shape, and would paint the emptied window black. Shown again, it
// comes back before its page is told to show.
void conceal(PinsContext& ctx, const std::string& label, CompanionSlot& slot, bool show) {
  using Concealed = CompanionSlot::Concealed;
  platform::WebviewShell& shell = *ctx.shell();
  if (show) {
    slot.conceal_at.reset();
    if (slot.concealed == Concealed::Invisible) (void)shell.set_invisible(label, false);
    if (slot.concealed == Concealed::Hidden) (void)shell.show(label);
    slot.concealed = Concealed::No;
    return;
  }
  if (slot.concealed != Concealed::No) return;
  const bool composited = shell.compositing();
  if (!slot.conceal_at) slot.conceal_at = composited ? ctx.now() + kFadeOut : ctx.now();
  if (ctx.now() < *slot.conceal_at) return;
  slot.conceal_at.reset();
  if (composited) {
    if (shell.hide(label)) slot.concealed = Concealed::Hidden;
  } else if (shell.set_invisible(label, true)) {
    slot.concealed = Concealed::Invisible;
  }
}

platform::WindowOptions companion_window(PinsContext& ctx, const Companion& c, LogicalPoint corner, double scale) {
  const LogicalSize size{c.size.width + 2 * kCompanionMargin, c.size.height + 2 * kCompanionMargin};
  platform::WindowOptions options = floating_window(c.label, corner, size, scale);
  // The handle's page sizes its window to its button: the handle is placed again by that size. Nothing
  // else asks for a companion's close, which goes with its pin or its pin's click-through.
  options.on_event = [&ctx](platform::WindowEvent event) {
    if (event == platform::WindowEvent::Resized) wake_edge_watcher(ctx);
  };
  return options;
}

void drive_companion(PinsContext& ctx, const Companion& c, CompanionSlot& slot, double scale) {
  platform::WebviewShell& shell = *ctx.shell();
  const bool conflict = ctx.app.data.core.through_key_held.load();
  const LogicalPoint target{c.at.x - kCompanionMargin, c.at.y - kCompanionMargin};
  bool interactive = c.interactive;
  if (slot.window == c.label && shell.has_window(c.label)) {
    if (c.show) {
      if (!slot.placed || differs(slot.placed->x, target.x) || differs(slot.placed->y, target.y)) {
        const DesktopPoint at = to_physical(target, scale);
        (void)shell.place(c.label, at.x, at.y);
        slot.placed = CompanionSlot::Point{target.x, target.y};
      }
      conceal(ctx, c.label, slot, true);
      // Coming back, over any pin made since it was last shown.
      if (!slot.shown) (void)shell.raise(c.label);
    } else {
      interactive = false;
    }
  } else {
    // Not to be shown, or its window is another pin's card for now (handed on to this pin on a later
    // tick): nothing to drive.
    if (!c.show || shell.has_window(c.label)) {
      slot = CompanionSlot{};
      return;
    }
    if (!shell.create_window(companion_window(ctx, c, target, scale))) return;
    (void)shell.set_ignore_cursor_events(c.label, true);
    slot = CompanionSlot{};
    slot.window = c.label;
    slot.placed = CompanionSlot::Point{target.x, target.y};
    slot.conflict = conflict;
    slot.pass_through = PassThrough::On;
  }
  apply_pass_through(ctx, c.label, slot, interactive ? PassThrough::Off : PassThrough::On);
  if (c.show != slot.shown || conflict != slot.conflict) {
    slot.shown = c.show;
    slot.conflict = conflict;
    nlohmann::ordered_json payload{{"label", c.label}, {"visible", c.show}, {"conflict", conflict}};
    (void)shell.emit(kCompanionStateEvent, payload.dump());
  }
  if (!c.show) conceal(ctx, c.label, slot, false);
}

void tick_pin(PinsContext& ctx, const PinPlace& place, CompanionEntry& entry, bool pointed) {
  const PinSnapshot& pin = place.pin;
  const bool settled = settle(ctx, entry, pin.window);
  if (!place.screen) return;
  const LogicalRect& work = place.screen->work;
  const double scale = sanitize_scale(place.screen->scale);
  const LogicalRect c = content_rect(pin.window);
  const std::string tips = window_of(entry.tips, pin.label, PinWindowKind::Tips);
  const std::string handle = window_of(entry.handle, pin.label, PinWindowKind::Handle);
  const bool show = pointed && settled;
  if (pin.click_through) {
    const LogicalPoint at = place_companion(c, place.handle.width, place.handle.height, work);
    close_companion(ctx, entry.tips);
    drive_companion(ctx, {handle, place.handle, at, show, true}, entry.handle, scale);
  } else {
    const LogicalPoint at = place_companion(c, kTipWidth, kTipHeight, work);
    drive_companion(ctx, {tips, {kTipWidth, kTipHeight}, at, show, false}, entry.tips, scale);
    close_companion(ctx, entry.handle);
  }
}

// Every tip card is the same page, and each is a page of its own, composited, which costs the pins' web
// process more than a pin's own page and leaves some of it behind when it closes. The pin the pointer
// brings a card to, when it has none, takes another pin's instead (showing, fading out or put away):
// the card moves to it and shows there, with no page made for it. It comes to the top as it goes: it
// keeps the stacking place it had by the pin it left, beneath any pin made since, which would cut it.
void hand_on_card(PinsContext& ctx, std::map<std::string, CompanionEntry, std::less<>>& table, const PinPlace& pointed) {
  if (pointed.pin.click_through) return;
  CompanionEntry& taker = table[pointed.pin.label];
  if (!taker.tips.window.empty() && ctx.shell()->has_window(taker.tips.window)) return;
  for (auto& [pin, entry] : table) {
    if (pin == pointed.pin.label || entry.tips.window.empty() || !ctx.shell()->has_window(entry.tips.window)) continue;
    taker.tips = std::exchange(entry.tips, CompanionSlot{});
    (void)ctx.shell()->raise(taker.tips.window);
    return;
  }
}

// A handle put away stays, so that the pointer coming back to its click-through pin shows it again at
// once; but each is a page of its own, composited, and handles are not handed on as cards are (each
// has its page's own size). Once another pin's handle shows, the one put away closes: besides the one
// showing, at most one waits, that of the pin the pointer last left.
void close_spare_handles(PinsContext& ctx, std::map<std::string, CompanionEntry, std::less<>>& table) {
  const bool one_shows = std::ranges::any_of(table, [](const auto& entry) { return entry.second.handle.shown; });
  if (!one_shows) return;
  for (auto& [pin, entry] : table) {
    if (!entry.handle.shown && entry.handle.concealed != CompanionSlot::Concealed::No) close_companion(ctx, entry.handle);
  }
}

// ---- resting ----
// Between the moments the pointer comes onto a pin, leaves it or crosses to another, the tick has
// nothing to do unless a companion waits for its pin to settle, fades out or is held, or the pins or
// the flags the companions show change. Meanwhile the watcher rests (see EdgeRest): no tick runs, and
// the pointer is not asked where it is; the pointer's movements and the pin operations wake it.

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

// The reaches of the shown pins (index in the pin list, reach) and the one the pointer is in.
struct RestPlan {
  std::vector<std::pair<std::size_t, LogicalRect>> reaches;
  std::optional<std::size_t> pointed;
};

std::optional<std::size_t> pointed_in(const std::vector<std::pair<std::size_t, LogicalRect>>& reaches,
                                      const LogicalPoint& p) {
  for (auto it = reaches.rbegin(); it != reaches.rend(); ++it) {
    if (holds(it->second, p)) return it->first;
  }
  return std::nullopt;
}

bool companion_shown(const PinPlace& place, const CompanionEntry* entry) {
  if (!entry) return false;
  return place.pin.click_through ? entry->handle.shown : entry->tips.shown;
}

// The plan a resting watcher keeps, when it may rest: no companion waits, fades or is held, the one of
// the pin under the pointer shows (a pin without a screen or a companion that could not be made keeps
// the tick going) and no other does.
std::optional<RestPlan> resting_plan(PinsContext& ctx, const std::vector<PinSnapshot>& pins,
                                     const std::optional<LogicalPoint>& pointer) {
  const std::vector<PinPlace> places = places_of(ctx, pins);
  RestPlan plan;
  // Over pins that overlap, the user's click may raise another one without a movement of the pointer:
  // the tick goes on, asking which lies on top.
  const std::vector<std::size_t> held = pins_holding(places, pointer);
  if (held.size() > 1) return std::nullopt;
  if (!held.empty()) plan.pointed = held.front();
  auto table = ctx.runtime.companion.lock();
  const SteadyTime now = ctx.now();
  for (const auto& [label, entry] : *table) {
    if (entry.held || (entry.hold_deadline && now < *entry.hold_deadline)) return std::nullopt;
    if (entry.tips.conceal_at || entry.handle.conceal_at) return std::nullopt;
    const bool shown = entry.tips.shown || entry.handle.shown;
    if (shown && !(plan.pointed && places[*plan.pointed].pin.label == label)) return std::nullopt;
  }
  if (plan.pointed) {
    const auto found = table->find(places[*plan.pointed].pin.label);
    if (!companion_shown(places[*plan.pointed], found == table->end() ? nullptr : &found->second)) return std::nullopt;
  }
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (!places[i].visible) continue;
    if (!places[i].screen) return std::nullopt;
    plan.reaches.emplace_back(i, places[i].reach);
  }
  return plan;
}

void watcher_pass(PinsContext& ctx);

// Whether the watcher now rests; it does not where the pointer's movements cannot be watched, and
// then goes on ticking.
bool rest(PinsContext& ctx, PinsAtRest seen, RestPlan plan) {
  if (!ctx.app.platform.pointer_motion) return false;
  // Runs on the watch's thread for each movement: the pins are compared as well, so that a change no
  // operation told of is still seen once the pointer moves.
  auto wanted = [&ctx, seen = std::move(seen), plan = std::move(plan)](platform::ScreenPoint at) {
    if (pins_at_rest(ctx) != seen) return true;
    return pointed_in(plan.reaches, logical_pointer(ctx.app.platform, at)) != plan.pointed;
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
    std::optional<RestPlan> plan = ctx.shell() ? resting_plan(ctx, seen.pins, pointer) : std::nullopt;
    if (plan && pins_at_rest(ctx) == seen && rest(ctx, std::move(seen), std::move(*plan))) return;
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
  const std::vector<PinPlace> places = places_of(ctx, pins);
  const std::optional<std::size_t> pointed = pointed_pin(ctx, places, pointer);
  auto table = ctx.runtime.companion.lock();
  // A pin gone takes the companions it holds with it, another pin's card among them.
  for (auto it = table->begin(); it != table->end();) {
    const std::string& pin = it->first;
    if (std::ranges::any_of(pins, [&](const PinSnapshot& shown) { return shown.label == pin; })) {
      ++it;
      continue;
    }
    for (CompanionSlot* slot : {&it->second.tips, &it->second.handle}) {
      close_companion(ctx, *slot);
    }
    it = table->erase(it);
  }
  if (pointed) hand_on_card(ctx, *table, places[*pointed]);
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (!ctx.shell()->has_window(places[i].pin.label)) continue;
    tick_pin(ctx, places[i], (*table)[places[i].pin.label], pointed == i);
  }
  close_spare_handles(ctx, *table);
}

std::string companion_state_json(PinsContext& ctx, std::string_view window) {
  const bool tips = window.starts_with("tips-");
  const PinWindowKind kind = tips ? PinWindowKind::Tips : PinWindowKind::Handle;
  bool visible = false;
  {
    // The pin whose slot drives the window, which is not always the pin the window is named after.
    auto table = ctx.runtime.companion.lock();
    for (const auto& [pin, entry] : *table) {
      const CompanionSlot& slot = tips ? entry.tips : entry.handle;
      if (window_of(slot, pin, kind) == window) visible = visible || slot.shown;
    }
  }
  nlohmann::ordered_json reply{
      {"label", std::string(window)}, {"visible", visible}, {"conflict", ctx.app.data.core.through_key_held.load()}};
  return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tovenix::pins
