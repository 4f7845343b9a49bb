#include "core/event_table.h"
#include "pins/pin_lifecycle.h"

#include <utility>
#include <vector>

#include "base/i18n_message.h"
#include "core/app_actions.h"
#include "core/main_thread.h"
#include "core/ops_log.h"
#include "core/ops_sanitizer.h"
#include "core/shortcuts.h"
#include "core/tray_menu.h"
#include "frontend/window_labels.h"
#include "pins/edge_watcher.h"
#include "pins/pin_geometry.h"
#include "pins/pin_labels.h"
#include "pins/pin_metrics.h"
#include "pins/pin_screen.h"
#include "pins/pin_windows.h"

namespace tovenix::pins {
namespace {

std::optional<PinRecord> take_pin(PinsContext& ctx, std::string_view label) {
  auto pins = ctx.app.data.pins.pins.lock();
  std::optional<PinRecord> taken;
  for (auto it = pins->begin(); it != pins->end();) {
    if (it->label == label) {
      if (!taken) taken = std::move(*it);
      it = pins->erase(it);
    } else {
      ++it;
    }
  }
  return taken;
}

void keep_for_restore(PinsContext& ctx, ClosedPin closed) { ctx.app.data.pins.restore.lock()->emplace(std::move(closed)); }
void keep_for_restore(PinsContext& ctx, std::optional<ClosedPin> closed) {
  if (closed) keep_for_restore(ctx, std::move(*closed));
}

void emit_close_all_count(PinsContext& ctx, std::uint64_t count) {
  if (platform::WebviewShell* shell = ctx.shell()) (void)shell->emit(core::events::kCloseAllCount, std::to_string(count));
}

bool close_all_window_exists(PinsContext& ctx) {
  auto exists = core::run_on_main_and_wait(ctx.app, [&ctx] {
    return ctx.shell() && ctx.shell()->has_window(kCloseAllLabel);
  });
  return exists && *exists;
}

// Closed rather than hidden once answered: a hidden view keeps the web process it runs in, and all it
// painted there, alive for the rest of the session.
void close_close_all_window(PinsContext& ctx) {
  (void)core::run_on_main_and_wait(ctx.app, [&ctx] {
    if (ctx.shell() && ctx.shell()->has_window(kCloseAllLabel)) (void)ctx.shell()->close(kCloseAllLabel);
  });
}

void log_restore(const RestorePlace& place) {
  core::write_ops_event("pin", core::OpsFields()
                                   .text("type", "restore")
                                   .raw("x", fixed(place.content.x, 1))
                                   .raw("y", fixed(place.content.y, 1))
                                   .raw("width", fixed(place.size.width, 1))
                                   .raw("height", fixed(place.size.height, 1)));
}

PinRecord restored_record(const ClosedPin& closed, const std::string& label, const RestorePlace& place) {
  PinRecord pin;
  pin.content = closed.content;
  pin.frame = PinFrame{place.content.x - kGlow, place.content.y - kGlow, place.size.width + kBand,
                       place.size.height + kBand};
  pin.label = label;
  pin.width = closed.width;
  pin.height = closed.height;
  pin.scale = closed.scale;
  pin.opacity = closed.opacity;
  pin.rotate = closed.rotate;
  pin.flipX = closed.flipX;
  pin.flipY = closed.flipY;
  if (place.tab) pin.tuck_edge = place.tab->side;
  return pin;
}

// Opens the restored pin's window, and its edge tab when it comes back tucked.
Status restore_pin_windows(PinsContext& ctx, const std::string& label, const RestorePlace& place, double scale,
                           std::shared_ptr<const RgbaImage> picture) {
  const std::string edge = make_label(PinWindowKind::Edge, *label_number(label, PinWindowKind::Pin));
  auto step = [&ctx, label, edge, place, scale, picture]() -> Status {
    const LogicalRect content{place.content.x, place.content.y, place.size.width, place.size.height};
    if (auto shown = show_pin_window(ctx, label, content, !place.tab, scale, picture); !shown) return shown;
    if (place.tab && !open_edge_tab(ctx, edge, *place.tab, scale)) {
      for (const std::string& window : {label, edge}) {
        if (ctx.shell()->has_window(window)) (void)ctx.shell()->close(window);
      }
      return fail("Could not open the edge icon.");
    }
    return {};
  };
  auto undo = [&ctx, label, edge] {
    for (const std::string& window : {edge, label}) {
      if (ctx.shell() && ctx.shell()->has_window(window)) (void)ctx.shell()->close(window);
    }
  };
  return run_window_step(ctx, step, undo);
}

}  // namespace

std::optional<ClosedPin> make_closed_pin(PinsContext& ctx, const PinRecord& pin) {
  struct FromWindow {
    std::optional<double> scale;
    std::shared_ptr<const RgbaImage> pixels;
  };
  const bool picture = std::holds_alternative<PinPicture>(pin.content);
  // What the work gives back comes with its result: a wait that gives up leaves it nothing to write to.
  auto read = core::run_on_main_and_wait(ctx.app, [&ctx, picture, label = pin.label] {
    FromWindow from{window_scale(ctx.app.platform, label), nullptr};
    if (picture && ctx.shell()) from.pixels = ctx.shell()->backdrop_pixels(label);
    return from;
  });
  if (picture && !(read && read->pixels)) return std::nullopt;
  const std::optional<double> scale = read ? read->scale : std::nullopt;
  ClosedPin closed;
  closed.content = pin.content;
  if (read) closed.pixels = std::move(read->pixels);
  closed.width = pin.width;
  closed.height = pin.height;
  closed.scale = pin.scale;
  closed.opacity = pin.saved_opacity.value_or(pin.opacity);
  closed.frame = pin_window_rect(pin);
  closed.window_scale = scale ? *scale : 1.0;
  closed.rotate = pin.rotate;
  closed.flipX = pin.flipX;
  closed.flipY = pin.flipY;
  closed.tuck_edge = pin.tuck_edge;
  return closed;
}

void close_pin(PinsContext& ctx, std::string_view label) {
  // Only a pin's own label names pin windows: "capture" or "edge-3" closes nothing.
  if (!label_number(label, PinWindowKind::Pin)) return;
  PinOpGuard guard(ctx.app);
  if (std::optional<PinRecord> taken = take_pin(ctx, label)) keep_for_restore(ctx, make_closed_pin(ctx, *taken));
  close_pin_windows(ctx, {std::string(label)});
  core::sync_click_through_shortcut(ctx.app);
  refresh_pin_count(ctx);
}

void request_pin_close(PinsContext& ctx, const std::string& label) {
  ctx.app.tasks.spawn([&ctx, label] { close_pin(ctx, label); });
}

void refresh_pin_count(PinsContext& ctx) {
  const std::uint64_t count = ctx.app.data.pins.pins.lock()->size();
  if (count == 0) ctx.app.data.pins.pins_hidden.store(false);
  if (close_all_window_exists(ctx)) {
    ctx.app.data.pins.close_all_pending.store(count);
    emit_close_all_count(ctx, count);
  }
  core::refresh_tray_menu(ctx.app);
  wake_edge_watcher(ctx);
}

Status set_pins_visible(PinsContext& ctx, bool hidden) {
  if (ctx.app.data.pins.pins_hidden.exchange(hidden) == hidden) return {};
  std::vector<std::pair<std::string, bool>> snapshot;
  {
    auto pins = ctx.app.data.pins.pins.lock();
    for (const PinRecord& pin : *pins) snapshot.emplace_back(pin.label, pin.tuck_edge.has_value());
  }
  auto applied = core::run_on_main_and_wait(ctx.app, [&ctx, snapshot, hidden] {
    platform::WebviewShell* shell = ctx.shell();
    if (!shell) return;
    for (const auto& [label, tucked] : snapshot) {
      const std::string edge = *relabel(label, PinWindowKind::Pin, PinWindowKind::Edge);
      if (hidden) {
        for (const std::string& window : {label, edge}) {
          if (shell->has_window(window)) (void)shell->hide(window);
        }
      } else {
        const std::string& shown = tucked ? edge : label;
        if (shell->has_window(shown)) (void)shell->show(shown);
      }
    }
  });
  if (!applied) return fail(applied.error());
  core::sync_click_through_shortcut(ctx.app);
  core::refresh_tray_menu(ctx.app);
  wake_edge_watcher(ctx);
  return {};
}

void close_all_pins_on_main(PinsContext& ctx, std::uint64_t count) {
  platform::WebviewShell* shell = ctx.shell();
  if (!shell) return;
  if (!shell->has_window(kCloseAllLabel)) {
    const auto primary = ctx.app.platform.display ? ctx.app.platform.display->primary_monitor() : std::nullopt;
    platform::WindowOptions options = frontend::window_options(kCloseAllLabel, primary ? primary->scale() : 1.0);
    // Centred on the primary monitor; without one, where the window manager places it.
    if (primary) {
      options.x = primary->left + (primary->width - options.width) / 2;
      options.y = primary->top + (primary->height - options.height) / 2;
    }
    if (auto built = shell->create_window(options); !built) {
      core::write_ops_event("pin", core::OpsFields().text("action", "close-all").flag("ok", false).text("error", built.error()));
      return;
    }
  }
  emit_close_all_count(ctx, count);
  (void)shell->show(kCloseAllLabel);
  (void)shell->focus(kCloseAllLabel);
}

std::uint64_t close_all_count(PinsContext& ctx) {
  const std::uint64_t count = ctx.app.data.pins.pins.lock()->size();
  ctx.app.data.pins.close_all_pending.store(count);
  return count;
}

void confirm_close_all(PinsContext& ctx) {
  const std::uint64_t shown = ctx.app.data.pins.close_all_pending.load();
  PinOpGuard guard(ctx.app);
  std::optional<PinRecord> last;
  std::vector<std::string> labels;
  std::uint64_t count = 0;
  {
    auto pins = ctx.app.data.pins.pins.lock();
    count = pins->size();
    if (count == shown && count > 0) {
      for (const PinRecord& pin : *pins) labels.push_back(pin.label);
      last = std::move(pins->back());
      pins->clear();
    }
  }
  if (count != shown) {
    guard.release();
    ctx.app.data.pins.close_all_pending.store(count);
    (void)core::run_on_main_and_wait(ctx.app, [&ctx, count] {
      if (ctx.shell() && ctx.shell()->has_window(kCloseAllLabel)) emit_close_all_count(ctx, count);
    });
    return;
  }
  if (last) keep_for_restore(ctx, make_closed_pin(ctx, *last));
  close_pin_windows(ctx, labels);
  core::sync_click_through_shortcut(ctx.app);
  refresh_pin_count(ctx);
  guard.release();
  close_close_all_window(ctx);
}

void dismiss_close_all(PinsContext& ctx) { close_close_all_window(ctx); }

void restore_last_pin(PinsContext& ctx) {
  PinOpGuard guard(ctx.app);
  std::optional<ClosedPin> closed = std::exchange(*ctx.app.data.pins.restore.lock(), std::nullopt);
  if (!closed) {
    guard.release();
    return core::show_hint_or_note(ctx.app, "i18n:hint.restore.empty");
  }
  if (ctx.app.data.pins.pins_hidden.load()) {
    if (auto shown = set_pins_visible(ctx, false); !shown) {
      keep_for_restore(ctx, std::move(*closed));
      guard.release();
      return core::show_hint_or_note(ctx.app, build_i18n_message("hint.pin.exit-through", std::nullopt, shown.error()));
    }
  }
  const std::string label = make_label(PinWindowKind::Pin, ctx.app.data.pins.next_pin_id.fetch_add(1));
  const LogicalSize size = content_size(closed->width, closed->height, closed->scale, closed->rotate);
  const LogicalPoint centre{closed->frame.x + kGlow + size.width / 2, closed->frame.y + kGlow + size.height / 2};
  const WorkAreas areas = work_areas(ctx.app.platform);
  const RestorePlace place = restore_place(*closed, work_area_holding(areas.areas, centre, areas.primary));
  ctx.app.data.pins.pins.lock()->push_back(restored_record(*closed, label, place));

  if (auto opened = restore_pin_windows(ctx, label, place, closed->window_scale, closed->pixels);
      !opened) {
    remove_pin_record(ctx, label);
    keep_for_restore(ctx, std::move(*closed));
    refresh_pin_count(ctx);
    guard.release();
    return core::show_hint_or_note(ctx.app, build_i18n_message("hint.pin.window", std::nullopt, opened.error()));
  }
  log_restore(place);
  start_edge_watcher(ctx);
  core::sync_click_through_shortcut(ctx.app);
  refresh_pin_count(ctx);
}

}  // namespace tovenix::pins
