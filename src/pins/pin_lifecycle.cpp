#include "core/event_table.h"
#include "pins/pin_lifecycle.h"

#include <utility>
#include <vector>

#include "base/i18n_message.h"
#include "core/app_actions.h"
#include "core/main_thread.h"
#include "core/ops_log.h"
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

// Pictures of pins are megabytes each: the heap keeps what they held for the program's next
// allocations unless it is given back.
void release_free_memory(platform::Platform& platform) {
  if (platform.release_free_memory) platform.release_free_memory();
}

void keep_for_restore(PinsContext& ctx, ClosedPin closed) {
  // The slot keeps the picture compressed: encoded on a worker, so that a close answers at once.
  if (std::shared_ptr<KeptPicture> picture = closed.picture) {
    ctx.app.tasks.spawn_blocking([picture, &platform = ctx.app.platform] {
      picture->compress();
      release_free_memory(platform);
    });
  }
  ctx.app.data.pins.restore.lock()->emplace(std::move(closed));
}
void keep_for_restore(PinsContext& ctx, std::optional<ClosedPin> closed) {
  if (closed) keep_for_restore(ctx, std::move(*closed));
}

void emit_close_all_count(PinsContext& ctx, std::uint64_t count) {
  if (platform::WebviewShell* shell = ctx.shell()) (void)shell->emit(core::events::kCloseAllCount, std::to_string(count));
}

// ---- the close-all window ----
// Made with the first pin and kept, parked, while pins exist: a window made when the key comes shows
// only once its page has loaded, most of a second later with many pins open. Parked, it is mapped but
// invisible (showing it again costs nothing), with no focus. It runs in the pins' web process and
// closes with the last pin, so that the process, and all its pages painted, ends with them.

// Centred on the primary monitor; without one, where the window manager places it.
platform::WindowOptions close_all_options(PinsContext& ctx) {
  const auto primary = ctx.app.platform.display ? ctx.app.platform.display->primary_monitor() : std::nullopt;
  platform::WindowOptions options = frontend::window_options(kCloseAllLabel, primary ? primary->scale() : 1.0);
  if (primary) {
    options.x = primary->left + (primary->width - options.width) / 2;
    options.y = primary->top + (primary->height - options.height) / 2;
  }
  // Focused when it is brought forward, never by its own map (a parked one would take the keyboard).
  options.focused = false;
  options.visible = false;
  return options;
}

// Makes the window parked, or parks the shown one: unmapped first, so that the window manager gives
// the focus back, then mapped again invisible. Main thread.
Status park_close_all_window(PinsContext& ctx) {
  platform::WebviewShell* shell = ctx.shell();
  if (!shell) return fail("No window can be opened on this desktop.");
  if (!shell->has_window(kCloseAllLabel)) {
    if (auto built = shell->create_window(close_all_options(ctx)); !built) return built;
  } else {
    (void)shell->hide(kCloseAllLabel);
  }
  ctx.runtime.close_all_parked.store(true);
  (void)shell->set_invisible(kCloseAllLabel, true);
  return shell->show(kCloseAllLabel);
}

// With pins, the window waits parked; without, it goes unless it is showing (its answer closes it).
void follow_pin_count_on_main(PinsContext& ctx, std::uint64_t count) {
  platform::WebviewShell* shell = ctx.shell();
  if (!shell) return;
  const bool exists = shell->has_window(kCloseAllLabel);
  const bool parked = exists && ctx.runtime.close_all_parked.load();
  if (count > 0 && !exists) {
    if (auto parked_now = park_close_all_window(ctx); !parked_now) {
      core::write_ops_event("pin", core::OpsFields().text("action", "close-all").flag("ok", false).text("error", parked_now.error()));
    }
  } else if (count == 0 && parked) {
    (void)shell->close(kCloseAllLabel);
  } else if (exists && !parked) {
    ctx.app.data.pins.close_all_pending.store(count);
    emit_close_all_count(ctx, count);
  }
}

// Once answered: parked while pins remain, else closed.
void put_close_all_window_away(PinsContext& ctx) {
  (void)core::run_on_main_and_wait(ctx.app, [&ctx] {
    platform::WebviewShell* shell = ctx.shell();
    if (!shell || !shell->has_window(kCloseAllLabel)) return;
    if (ctx.app.data.pins.pins.lock()->empty()) {
      (void)shell->close(kCloseAllLabel);
    } else {
      (void)park_close_all_window(ctx);
    }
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
  const auto* held = std::get_if<PinPicture>(&pin.content);
  // A translucent picture is its own PNG; any other is taken back from the window that paints it.
  std::shared_ptr<const std::string> png = held ? held->png : nullptr;
  const bool from_window = held && !png;
  // What the work gives back comes with its result: a wait that gives up leaves it nothing to write to.
  auto read = core::run_on_main_and_wait(ctx.app, [&ctx, from_window, label = pin.label] {
    FromWindow from{window_scale(ctx.app.platform, label), nullptr};
    if (from_window && ctx.backdrop()) from.pixels = ctx.backdrop()->pixels(label);
    return from;
  });
  if (from_window && !(read && read->pixels)) return std::nullopt;
  const double window_scale_read = read && read->scale ? *read->scale : 1.0;
  ClosedPin closed;
  closed.content = pin.content;
  if (png) {
    closed.picture = std::make_shared<KeptPicture>(std::move(png));
  } else if (read && read->pixels) {
    closed.picture = std::make_shared<KeptPicture>(std::move(read->pixels));
  }
  closed.width = pin.width;
  closed.height = pin.height;
  closed.scale = pin.scale;
  closed.opacity = pin.saved_opacity.value_or(pin.opacity);
  closed.frame = pin_window_rect(pin);
  closed.window_scale = window_scale_read;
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
  (void)core::run_on_main_and_wait(ctx.app, [&ctx, count] { follow_pin_count_on_main(ctx, count); });
  if (count == 0) release_free_memory(ctx.app.platform);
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
    if (auto built = park_close_all_window(ctx); !built) {
      core::write_ops_event("pin", core::OpsFields().text("action", "close-all").flag("ok", false).text("error", built.error()));
      return;
    }
  }
  emit_close_all_count(ctx, count);
  const platform::WindowOptions centred = close_all_options(ctx);
  if (centred.x && centred.y) (void)shell->place(kCloseAllLabel, *centred.x, *centred.y);
  ctx.runtime.close_all_parked.store(false);
  (void)shell->set_invisible(kCloseAllLabel, false);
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
  put_close_all_window_away(ctx);
}

void dismiss_close_all(PinsContext& ctx) { put_close_all_window_away(ctx); }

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

  std::shared_ptr<const RgbaImage> pixels = closed->picture ? closed->picture->pixels() : nullptr;
  if (auto opened = restore_pin_windows(ctx, label, place, closed->window_scale, std::move(pixels));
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
