/*
 * Changes a pin's record and then brings its window into line. Zoom, turn and fit compute the new
 * window size inside `with_pin` and apply it afterwards; a fade changes no size and only has the
 * picture placed again. A drag is a chain of timer passes on the main loop that share the drag
 * state and a generation number in `ctx.runtime`. The chain moves the window by the pointer's
 * travel until the button is up, the state is cleared or a newer drag takes over.
 */
#include "pins/pin_adjust.h"

#include <chrono>
#include <cmath>

#include "base/numeric.h"
#include "core/main_thread.h"
#include "core/ops_log.h"
#include "pins/edge_watcher.h"
#include "pins/pin_geometry.h"
#include "pins/pin_labels.h"
#include "pins/pin_screen.h"
#include "pins/pin_windows.h"

namespace tovenix::pins {
namespace {

// Each pass arms the next one only when it is done, so 8 ms is the shortest gap: at most about 125
// moves a second.
constexpr std::chrono::milliseconds kDragPeriod{8};
constexpr std::chrono::milliseconds kCompanionHold{400};
constexpr double kZoomAreaOfDesktops = 2;

// What the window step needs, copied out of the record so that the step runs after `with_pin` has
// returned.
struct Resize {
  LogicalSize window;
  std::optional<PinPlacement> placement;
  PinMetrics metrics;
};

Resize resize_of(const PinRecord& pin) {
  return {window_size(pin.width, pin.height, pin.scale, pin.rotate), pin.placement, metrics_of(pin)};
}

// Shared tail of scaling and turning. The record already holds the change here, so an error from
// the window step reports a failure without undoing it.
Result<PinMetrics> resize_and_reply(PinsContext& ctx, const std::string& label, Result<Resize> planned) {
  if (!planned) return fail(planned.error());
  if (auto resized = resize_pin_window(ctx, label, planned->window, planned->placement); !resized) {
    return fail(resized.error());
  }
  return planned->metrics;
}

std::string int_or_null(const std::optional<std::int32_t>& v) { return v ? std::to_string(*v) : "null"; }

void fit_pin_window_on_main(PinsContext& ctx, const std::string& label, LogicalSize window,
                            const std::optional<PinPlacement>& placement, bool tucked) {
  platform::WebviewShell* shell = ctx.shell();
  if (!shell || !shell->has_window(label)) return;
  const std::optional<double> read_scale = window_scale(ctx.app.platform, label);
  // A scale that cannot be read counts as 1.0, so the fit goes on; the log line below then shows
  // 1.0 as well.
  const double m = sanitize_scale(read_scale.value_or(1.0));
  const std::optional<DesktopRect> before = window_rect(ctx.app.platform, label);
  // The window's position comes in physical pixels and is compared in logical ones: x = 300 at
  // scale 1.5 is 200.
  const LogicalPoint current = before ? LogicalPoint{before->x / m, before->y / m} : LogicalPoint{200, 200};
  // A card wider than its screen would only reach past it: the window keeps to the work area.
  if (const auto work = pin_work_area(ctx.app.platform, label)) window.width = std::min(window.width, std::max(work->width, kBand + 1));
  const PhysicalSize inner = to_physical(window, m);
  (void)shell->resize(label, inner.width, inner.height);
  if (placement) {
    // The placement is worked out for the content alone, without the band round it, and never for
    // less than 1 by 1. The window then starts kGlow further left and up, so that the content
    // itself lands on the chosen point.
    const LogicalPoint content = place_near_cursor(*placement, std::max(window.width - kBand, 1.0),
                                                   std::max(window.height - kBand, 1.0));
    const LogicalPoint target{content.x - kGlow, content.y - kGlow};
    // A difference of up to half a logical pixel is left over from rounding, so the window is not
    // moved for it.
    if (std::fabs(target.x - current.x) > 0.5 || std::fabs(target.y - current.y) > 0.5) {
      const DesktopPoint at = to_physical(target, m);
      (void)shell->place(label, at.x, at.y);
    }
  }
  // A tucked pin is resized but not brought up by a fit.
  if (!tucked) (void)shell->show(label);
  const std::optional<DesktopRect> after = window_rect(ctx.app.platform, label);
  // Without a readable rectangle each part is logged as null, so a failed reading is not mistaken
  // for a position of 0.
  const auto part = [&](auto pick) { return after ? std::optional<std::int32_t>(pick(*after)) : std::nullopt; };
  core::write_ops_event("pin-fit", core::OpsFields()
                                       .text("label", label)
                                       .raw("wantWidth", fixed(window.width, 1))
                                       .raw("wantHeight", fixed(window.height, 1))
                                       .raw("scale", fixed(read_scale.value_or(1.0), 3))
                                       .raw("outerX", int_or_null(part([](const DesktopRect& r) { return r.x; })))
                                       .raw("outerY", int_or_null(part([](const DesktopRect& r) { return r.y; })))
                                       .raw("innerWidth", int_or_null(part([](const DesktopRect& r) { return r.width; })))
                                       .raw("innerHeight", int_or_null(part([](const DesktopRect& r) { return r.height; }))));
}

// One step of a drag. It ends the chain by returning without `reschedule`. Only a definite "button
// up" counts as the end; when the button cannot be read, the drag goes on until its state is
// cleared, its generation is outdated or its window is gone.
void drag_pass(PinsContext& ctx, std::uint64_t generation) {
  platform::Platform& platform = ctx.app.platform;
  if (platform.input) {
    if (auto down = platform.input->left_button_down(); down && !*down) {
      ctx.runtime.drag.lock()->reset();
      hold_pin_companions(ctx, std::nullopt, false);
      return;
    }
  }
  if (ctx.runtime.drag_generation.load() != generation) return;
  // Copied out, so the lock is released before the window is moved.
  const std::optional<PinDragState> state = *ctx.runtime.drag.lock();
  if (!state) return;
  const auto reschedule = [&ctx, generation] {
    (void)ctx.app.platform.main_loop->post_after(kDragPeriod, [&ctx, generation] { drag_pass(ctx, generation); });
  };
  const auto pointer = platform.display ? platform.display->pointer_position() : std::nullopt;
  // A single failed pointer reading skips this move only; the next pass tries again.
  if (!pointer) return reschedule();
  if (!ctx.shell() || !ctx.shell()->has_window(state->label)) return;
  // The offset is always taken from the start of the drag, not from the last pass, so rounding
  // does not add up. With a window start of 100 and a pointer that went from 500 to 530, the
  // window goes to 130. These are desktop pixels already, hence the scale of 1.0.
  const DesktopPoint at = to_physical(
      LogicalPoint{state->window_start_x + (pointer->x - state->cursor_start_x),
                   state->window_start_y + (pointer->y - state->cursor_start_y)},
      1.0);
  (void)ctx.shell()->place(state->label, at.x, at.y);
  reschedule();
}

}  // namespace

// With a label, the entry is made if it is missing. Without one, `held` is not read: each entry
// still held is released, and the others keep the deadline they have. A release sets a deadline
// 400 ms ahead.
void hold_pin_companions(PinsContext& ctx, const std::optional<std::string>& label, bool held) {
  const SteadyTime deadline = ctx.now() + kCompanionHold;
  auto table = ctx.runtime.companion.lock();
  if (label) {
    CompanionEntry& entry = (*table)[*label];
    entry.held = held;
    if (!held) entry.hold_deadline = deadline;
    return;
  }
  for (auto& [name, entry] : *table) {
    if (!entry.held) continue;
    entry.held = false;
    entry.hold_deadline = deadline;
  }
}

Result<PinMetrics> set_pin_scale(PinsContext& ctx, const std::string& label, double scale) {
  return resize_and_reply(ctx, label, with_pin(ctx, label, [&](PinRecord& pin) {
                            // An infinite or NaN scale leaves the stored one as it is; the window
                            // is still sized from the record and the metrics returned.
                            if (std::isfinite(scale)) pin.scale = clamp_scale(scale);
                            return resize_of(pin);
                          }));
}

Result<PinMetrics> zoom_pin_steps(PinsContext& ctx, const std::string& label, double delta) {
  auto current = with_pin(ctx, label, [](PinRecord& pin) { return metrics_of(pin); });
  if (!current) return fail(current.error());
  double next = zoom_by(current->scale, delta);
  if (delta > 0) {
    // A pin window's pixels are held several times over by the web view and the X server: zooming in
    // stops at twice the area of all monitors, so that memory stays bounded and the desktop responsive.
    const double ceiling =
        zoom_ceiling(current->width, current->height, kZoomAreaOfDesktops * desktop_area(ctx.app.platform));
    // The ceiling stops growth but never shrinks a pin: at scale 3 with a ceiling of 2 the limit
    // is 3, so `next` equals the current scale and the call returns below without touching the
    // window.
    next = std::min(next, std::max(current->scale, ceiling));
  }
  if (delta == 0 || next == current->scale) return *current;
  return set_pin_scale(ctx, label, next);
}

Result<PinMetrics> fade_pin_steps(PinsContext& ctx, const std::string& label, double delta) {
  auto metrics = with_pin(ctx, label, [&](PinRecord& pin) {
    if (delta != 0) {
      pin.opacity = fade_by(pin.opacity, delta);
      // A click-through pin carries a second, saved opacity; both take the new value so that they
      // do not drift apart.
      if (pin.clickThrough) pin.saved_opacity = pin.opacity;
    }
    return metrics_of(pin);
  });
  if (metrics && delta != 0) place_pin_picture(ctx, label);
  return metrics;
}

Result<PinMetrics> route_pin_wheel(PinsContext& ctx, const std::string& label, double delta) {
  // When the modifiers cannot be read, the wheel zooms.
  const auto modifiers = ctx.app.platform.input ? ctx.app.platform.input->modifier_state() : std::nullopt;
  if (modifiers && modifiers->control) return fade_pin_steps(ctx, label, delta);
  return zoom_pin_steps(ctx, label, delta);
}

Result<PinMetrics> fit_pin_content(PinsContext& ctx, const std::string& label, double width, double height) {
  const LogicalSize size = fit_content_size(width, height);
  struct Fit {
    LogicalSize window;
    std::optional<PinPlacement> placement;
    bool tucked;
  };
  // The new size goes into the record before the window is fitted, and the plan is copied out for
  // the main thread.
  auto planned = with_pin(ctx, label, [&](PinRecord& pin) {
    pin.width = size.width;
    pin.height = size.height;
    return Fit{window_size(pin.width, pin.height, pin.scale, pin.rotate), pin.placement, pin.tuck_edge.has_value()};
  });
  if (!planned) return fail(planned.error());
  auto fitted = core::run_on_main_and_wait(ctx.app, [&ctx, label, fit = *planned] {
    fit_pin_window_on_main(ctx, label, fit.window, fit.placement, fit.tucked);
  });
  if (!fitted) return fail(fitted.error());
  // A text pin shows once fitted: a pointer already resting over it now brings its card.
  wake_edge_watcher(ctx);
  // Read afresh, since the record may have changed while this call waited for the main thread.
  return with_pin(ctx, label, [](PinRecord& pin) { return metrics_of(pin); });
}

Result<PinMetrics> turn_pin(PinsContext& ctx, const std::string& label, Turn turn) {
  return resize_and_reply(ctx, label, with_pin(ctx, label, [&](PinRecord& pin) {
                            switch (turn) {
                              case Turn::Clockwise: pin.rotate = static_cast<std::uint16_t>((pin.rotate + 90) % 360); break;
                              // Adding 270 turns back by 90 without going below zero: 0 becomes
                              // 270, and 90 becomes 360, which is 0.
                              case Turn::CounterClockwise: pin.rotate = static_cast<std::uint16_t>((pin.rotate + 270) % 360); break;
                              case Turn::FlipHorizontal: pin.flipX = !pin.flipX; break;
                              case Turn::FlipVertical: pin.flipY = !pin.flipY; break;
                              case Turn::Straighten:
                                pin.rotate = 0;
                                pin.flipX = pin.flipY = false;
                                break;
                            }
                            return resize_of(pin);
                          }));
}

Status pin_drag_begin(PinsContext& ctx, const std::string& label) {
  // Only a pin window is moved with the pointer: any other window ("capture", "settings") is no pin.
  if (!label_number(label, PinWindowKind::Pin)) return fail(std::string(kPinClosedText));
  // Held before the drag state exists, so the companion is already marked when the first pass
  // moves the window.
  hold_pin_companions(ctx, label, true);
  auto started = core::run_on_main_and_wait(ctx.app, [&ctx, label]() -> Result<PinDragState> {
    const std::optional<platform::WindowState> window = ctx.shell() ? ctx.shell()->window_state(label) : std::nullopt;
    if (!window) return fail(std::string(kPinClosedText));
    // The page asks once the pointer has gone a few pixels, and its request takes a while to come: the
    // drag starts from where the button went down, so that the pin keeps under the pointer the point
    // that was pressed. Only when the window saw no press (the button went down elsewhere) from where
    // the pointer is now.
    if (const auto& press = window->primary_press) {
      return PinDragState{label, static_cast<double>(press->x), static_cast<double>(press->y), window->x, window->y};
    }
    const auto pointer = ctx.app.platform.display ? ctx.app.platform.display->pointer_position() : std::nullopt;
    if (!pointer) return fail("The pointer cannot be read.");
    return PinDragState{label, static_cast<double>(pointer->x), static_cast<double>(pointer->y), window->x, window->y};
  });
  if (!started) return fail(started.error());
  if (!*started) return fail(started->error());
  ctx.runtime.drag.lock()->emplace(std::move(**started));
  // `fetch_add` gives the old number, so the sum is this drag's own: from 4 it becomes 5, and a
  // pass still queued with 4 stops at its generation check. Without it, two chains would move the
  // same window.
  const std::uint64_t generation = ctx.runtime.drag_generation.fetch_add(1) + 1;
  return core::run_on_main(ctx.app, [&ctx, generation] {
    (void)ctx.app.platform.main_loop->post_after(kDragPeriod, [&ctx, generation] { drag_pass(ctx, generation); });
  });
}

void pin_drag_end(PinsContext& ctx) {
  hold_pin_companions(ctx, std::nullopt, false);
  // A pass still queued finds no state and ends the chain; the timer itself needs no cancelling.
  ctx.runtime.drag.lock()->reset();
}

}  // namespace tovenix::pins
