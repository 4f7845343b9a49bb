/*
 * Makes, places, sizes and closes the windows of pins and their companions. Geometry comes in as
 * logical pixels, is converted to physical ones for the shell, and is read back from the window
 * into the pin's record, divided by the scale; later window events refresh that record the same
 * way. Code that touches the shell belongs on the main thread: some functions expect to be called
 * there, while others post their work to it, with or without waiting. Companion windows are found
 * through the runtime's companion table, which is updated once the closing step has been waited
 * for.
 */
#include "pins/pin_windows.h"

#include <algorithm>
#include <cmath>

#include "core/ops_log.h"
#include "frontend/window_labels.h"
#include "pins/pin_backdrop.h"
#include "pins/pin_labels.h"
#include "pins/pin_lifecycle.h"
#include "pins/pin_metrics.h"
#include "pins/pin_screen.h"

namespace tovenix::pins {
namespace {

std::string int_or_null(const std::optional<std::int32_t>& value) {
  return value ? std::to_string(*value) : std::string("null");
}

// Writes what was asked for beside what the window reports, so a difference in scale or position
// shows in one line. The outer and inner members are null when the window could not be read.
void log_pin_window(const std::string& label, DesktopPoint want_at, PhysicalSize want_size, double want_scale,
                    double scale, const std::optional<DesktopRect>& read) {
  const auto member = [&](auto pick) { return read ? std::optional<std::int32_t>(pick(*read)) : std::nullopt; };
  core::write_ops_event("pin-window",
                        core::OpsFields()
                            .text("label", label)
                            .number("wantX", want_at.x)
                            .number("wantY", want_at.y)
                            .number("wantWidth", want_size.width)
                            .number("wantHeight", want_size.height)
                            .raw("wantScale", fixed(want_scale, 3))
                            .raw("scale", fixed(scale, 3))
                            .raw("outerX", int_or_null(member([](const DesktopRect& r) { return r.x; })))
                            .raw("outerY", int_or_null(member([](const DesktopRect& r) { return r.y; })))
                            .raw("innerWidth", int_or_null(member([](const DesktopRect& r) { return r.width; })))
                            .raw("innerHeight", int_or_null(member([](const DesktopRect& r) { return r.height; }))));
}

// A close request only starts the pin's own closing and stores no frame; each other event is taken
// as a possible move or resize.
void pin_window_event(PinsContext& ctx, const std::string& label, platform::WindowEvent event) {
  if (event == platform::WindowEvent::CloseRequested) return request_pin_close(ctx, label);
  track_pin_window(ctx, label);
}

}  // namespace

platform::WindowOptions floating_window(std::string label, LogicalPoint corner, LogicalSize size, double scale) {
  const double s = sanitize_scale(scale);
  platform::WindowOptions options = frontend::window_options(label, s, frontend::GivenSize{size.width, size.height});
  const DesktopPoint at = to_physical(corner, s);
  options.x = at.x;
  options.y = at.y;
  return options;
}

// Runs on the main thread, as it calls the shell directly and reads the window back. A picture
// pin's record should already be in the list, because the picture's placement is worked out from
// it.
Status show_pin_window(PinsContext& ctx, const std::string& label, const LogicalRect& content, bool show,
                       double scale, std::shared_ptr<const RgbaImage> picture) {
  platform::WebviewShell* shell = ctx.shell();
  if (!shell) return fail("No window can be opened on this desktop.");
  const double want_scale = sanitize_scale(scale);
  // The window is larger than the content: it starts `kGlow` further left and up, and `kBand` is
  // added to each side length. Content sizes below 1 are raised to 1 first.
  const LogicalPoint corner{content.x - kGlow, content.y - kGlow};
  const LogicalSize size{std::max(content.width, 1.0) + kBand, std::max(content.height, 1.0) + kBand};
  platform::WindowOptions options = floating_window(label, corner, size, want_scale);
  // The handler keeps its own copy of the label but only a reference to `ctx`, which must
  // therefore outlive the window.
  options.on_event = [&ctx, label](platform::WindowEvent event) { pin_window_event(ctx, label, event); };
  // A picture pin's page paints only the glow and, now and then, the menu or a note over the picture
  // its window paints: composited, it would cost more than ten copies of the picture in layers and
  // buffers of the window's size. Without compositing the page repaints itself afresh whenever a part
  // of it turned see-through (`pin_painted`). A text pin's card is the page's own, composited.
  const bool painted_natively = picture && picture->well_formed() && picture->width > 0 && picture->height > 0;
  options.composited = !painted_natively;
  // A failed creation returns before a frame is stored or a line logged, so the pin's record is
  // left as it was.
  if (auto built = shell->create_window(options); !built) return built;

  const DesktopPoint at = to_physical(corner, want_scale);
  const PhysicalSize inner = to_physical(size, want_scale);
  (void)shell->place(label, at.x, at.y);
  (void)shell->resize(label, inner.width, inner.height);
  if (painted_natively) {
    // Without a record the default metrics stand in, with a width and height of 0, and the window
    // is still made.
    const PinMetrics metrics = with_pin(ctx, label, [](PinRecord& pin) { return metrics_of(pin); }).value_or(PinMetrics{});
    if (platform::WindowBackdrop* backdrop = ctx.backdrop()) {
      (void)backdrop->place(label, pin_picture_placement(metrics, want_scale));
      (void)backdrop->set(label, std::move(picture), 0);
    }
    // The window shows the picture before its page can answer: a wheel turn or a click that came now
    // would be lost (the page may not listen yet), so input waits until the page is ready.
    (void)shell->hold_input(label, true);
  }
  // Showing comes after the picture has been handed over and input held, so the window does not
  // appear ahead of either step.
  if (show) (void)shell->show(label);

  // The window may stand on a monitor of another scale than the one asked for, so the frame is
  // divided by the scale read back. At 1.25, a physical x of 125 is stored as 100.
  const double read_scale = window_scale(ctx.app.platform, label).value_or(want_scale);
  const std::optional<DesktopRect> read = window_rect(ctx.app.platform, label);
  if (read) {
    const double s = sanitize_scale(read_scale);
    store_pin_frame(ctx, label, {read->x / s, read->y / s, read->width / s, read->height / s});
  }
  log_pin_window(label, at, inner, want_scale, read_scale, read);
  return {};
}

// Takes size, zoom and turn from the pin's record, so a caller that changes them must store them
// before calling this. Does nothing when the window or the record is gone, which can happen before
// a posted call gets its turn.
void place_pin_picture_on_main(PinsContext& ctx, const std::string& label) {
  platform::WebviewShell* shell = ctx.shell();
  platform::WindowBackdrop* backdrop = ctx.backdrop();
  if (!shell || !backdrop || !shell->has_window(label)) return;
  const auto metrics = with_pin(ctx, label, [](PinRecord& pin) { return metrics_of(pin); });
  if (!metrics) return;
  const double s = sanitize_scale(window_scale(ctx.app.platform, label).value_or(1.0));
  (void)backdrop->place(label, pin_picture_placement(*metrics, s));
}

// Posts the placement and returns without waiting. The label is copied because the caller's string
// may be gone by the time the task runs.
void place_pin_picture(PinsContext& ctx, const std::string& label) {
  (void)core::run_on_main(ctx.app, [&ctx, label] { place_pin_picture_on_main(ctx, label); });
}

void track_pin_window(PinsContext& ctx, const std::string& label) {
  const std::optional<DesktopRect> read = window_rect(ctx.app.platform, label);
  if (!read) return;
  const double s = sanitize_scale(window_scale(ctx.app.platform, label).value_or(1.0));
  // A side reported as 0 is stored as 1, so the frame never has an empty side.
  const double width = read->width > 0 ? read->width / s : 1.0;
  const double height = read->height > 0 ? read->height / s : 1.0;
  store_pin_frame(ctx, label, {read->x / s, read->y / s, width, height});
}

// Keeps the window's corner where it is as far as the work area allows. If the window or its work
// area cannot be read, the corner comes from the placement the pin was made with, and without one
// the window is only resized.
void resize_pin_window_on_main(PinsContext& ctx, const std::string& label, LogicalSize window,
                               const std::optional<PinPlacement>& placement) {
  platform::WebviewShell* shell = ctx.shell();
  if (!shell || !shell->has_window(label)) return;
  const double s = sanitize_scale(window_scale(ctx.app.platform, label).value_or(1.0));
  const std::optional<DesktopRect> read = window_rect(ctx.app.platform, label);
  const std::optional<LogicalRect> work = read ? pin_work_area(ctx.app.platform, label) : std::nullopt;
  std::optional<LogicalPoint> corner;
  if (read && work) {
    const double x = read->x / s, y = read->y / s;
    // With a work area from 0 to 1920 and a window 400 wide at x 1800, the limit is 1520 and the
    // window moves there. A window wider than the area gets the area's left edge as its limit, so
    // its left and top stay in view.
    corner = LogicalPoint{std::min(std::max(work->x, work->x + work->width - window.width), std::max(work->x, x)),
                          std::min(std::max(work->y, work->y + work->height - window.height), std::max(work->y, y))};
  } else if (placement) {
    // The placement is reckoned for the content alone, so the band is taken off the size first and
    // the glow off the resulting corner.
    const LogicalPoint content = place_near_cursor(*placement, std::max(window.width - kBand, 1.0),
                                                   std::max(window.height - kBand, 1.0));
    corner = LogicalPoint{content.x - kGlow, content.y - kGlow};
  }
  const PhysicalSize inner = to_physical(window, s);
  place_pin_picture_on_main(ctx, label);
  (void)shell->resize(label, inner.width, inner.height);
  if (corner) {
    const DesktopPoint at = to_physical(*corner, s);
    (void)shell->place(label, at.x, at.y);
  }
  stamp_companion_hold(ctx, label);
}

Status resize_pin_window(PinsContext& ctx, const std::string& label, LogicalSize window,
                         const std::optional<PinPlacement>& placement) {
  // The label, size and placement are captured by value, since a wait that ends early would leave
  // the task running after this call's arguments are gone.
  return core::run_on_main_and_wait(ctx.app, [&ctx, label, window, placement] {
    resize_pin_window_on_main(ctx, label, window, placement);
  });
}

bool open_edge_tab(PinsContext& ctx, const std::string& edge_label, const TabPlace& tab, double scale) {
  platform::WebviewShell* shell = ctx.shell();
  if (!shell) return false;
  const double s = sanitize_scale(scale);
  const LogicalPoint corner = tab_window_origin(tab);
  const LogicalSize size{kTabWindowWidth, kTabWindowHeight};
  // An edge tab window that already exists is reused: it gets the new place and size below, like a
  // fresh one.
  if (!shell->has_window(edge_label)) {
    if (!shell->create_window(floating_window(edge_label, corner, size, s))) return false;
  }
  const DesktopPoint at = to_physical(corner, s);
  const PhysicalSize inner = to_physical(size, s);
  (void)shell->place(edge_label, at.x, at.y);
  (void)shell->resize(edge_label, inner.width, inner.height);
  // True only when the show itself succeeded; failures to place or resize are ignored.
  return shell->show(edge_label).has_value();
}

// Works in three steps: collect the window names under the companion lock, close them on the main
// thread with the lock released, then drop the table entries. Holding the lock during the wait
// could block a main-thread task that needs the table, and then neither side would go on.
void close_pin_windows(PinsContext& ctx, const std::vector<std::string>& pin_labels) {
  if (pin_labels.empty()) return;
  std::vector<std::string> windows;
  {
    // A pin's companions are the windows its slots drive (a tip card may have come from another pin),
    // and those named after it that no other pin's slot drives.
    auto table = ctx.runtime.companion.lock();
    // Pins closing in the same call do not count as another holder. If only pin-1 closes while
    // pin-2's slot drives tips-1, that card stays open for pin-2.
    const auto held_by_another = [&](const std::string& window) {
      return std::ranges::any_of(*table, [&](const auto& entry) {
        return std::ranges::find(pin_labels, entry.first) == pin_labels.end() &&
               (entry.second.tips.window == window || entry.second.handle.window == window);
      });
    };
    for (const std::string& pin : pin_labels) {
      for (PinWindowKind kind : {PinWindowKind::Edge, PinWindowKind::Tips, PinWindowKind::Handle}) {
        auto companion = relabel(pin, PinWindowKind::Pin, kind);
        if (companion && !held_by_another(*companion)) windows.push_back(std::move(*companion));
      }
      // Adds the windows the slots really drive, which may bear another pin's number. A slot whose
      // window was not yet made has an empty name and is passed over.
      if (auto found = table->find(pin); found != table->end()) {
        for (const CompanionSlot* slot : {&found->second.tips, &found->second.handle}) {
          if (!slot->window.empty()) windows.push_back(slot->window);
        }
      }
    }
  }
  // The pins go last, so their companions are closed before them.
  windows.insert(windows.end(), pin_labels.begin(), pin_labels.end());
  (void)core::run_on_main_and_wait(ctx.app, [&ctx, windows] {
    platform::WebviewShell* shell = ctx.shell();
    if (!shell) return;
    platform::WindowBackdrop* backdrop = ctx.backdrop();
    for (const std::string& label : windows) {
      // Names were listed by rule, without asking whether such a window was ever made.
      if (!shell->has_window(label)) continue;
      // A pin's picture memory is of the pin's own size: kept for a later window, as a closing window's
      // memory otherwise is, it would only wait, unused, for a picture of that size.
      if (backdrop) (void)backdrop->drop(label);
      (void)shell->close(label);
    }
  });
  // The entries go even if the wait failed, as its result is not looked at.
  auto table = ctx.runtime.companion.lock();
  for (const std::string& pin : pin_labels) table->erase(pin);
}

// Runs a step on the main thread so that the caller's answer and the step's effect agree even when
// the wait gives up. A step that has not begun by then is skipped, and one that succeeds too late
// is undone if an `undo` was given.
Status run_window_step(PinsContext& ctx, std::function<Status()> step, std::function<void()> undo) {
  struct Ticket {
    std::mutex mutex;
    bool cancelled = false;
    std::optional<Status> outcome;
  };
  // Shared by the caller and the task, because the task can outlive this call.
  auto ticket = std::make_shared<Ticket>();
  auto waited = core::run_on_main_and_wait(ctx.app, [ticket, step = std::move(step), undo = std::move(undo)]() -> Status {
    {
      std::lock_guard lock(ticket->mutex);
      if (ticket->cancelled) return fail("the window step came too late");
    }
    // Runs with the ticket unlocked, so a caller whose wait has ended can cancel at once instead
    // of waiting for the step.
    Status done = step();
    std::lock_guard lock(ticket->mutex);
    // The caller has already been told of a failure, so a success must be taken back. A failed
    // step is not undone here and has to clean up after itself.
    if (ticket->cancelled) {
      if (done && undo) undo();
      return done;
    }
    ticket->outcome = done;
    return done;
  });
  if (waited) return *waited;
  std::lock_guard lock(ticket->mutex);
  // The step may finish between the end of the wait and this lock; its real outcome then counts,
  // not the wait's error.
  if (ticket->outcome) return *ticket->outcome;
  // Set under the same lock the task checks, so the task sees either a caller that took its
  // outcome or one that gave up.
  ticket->cancelled = true;
  return fail(waited.error());
}

}  // namespace tovenix::pins
