#include "capture/overlay_window.h"

#include <chrono>
#include <memory>

#include "base/numeric.h"
#include "capture/capture_session.h"
#include "capture/span_overlay.h"
#include "core/event_table.h"
#include "core/ops_fields.h"
#include "core/ops_log.h"
#include "platform/webview_shell.h"
#include "platform/window_backdrop.h"

namespace tovenix::capture {
namespace {

constexpr std::int32_t kDefaultWidth = 1280;
constexpr std::int32_t kDefaultHeight = 800;
// A parked window's size: it holds no picture, and the shell needs one of at least a pixel.
constexpr DesktopRect kParkedSize{0, 0, 1, 1};

platform::WindowOptions overlay_options(core::App& app, const DesktopRect& rect, std::int32_t x, std::int32_t y) {
  // The window covers the monitor's pixels as they are.
  platform::WindowOptions options =
      frontend::window_options(kCaptureLabel, 1.0, frontend::GivenSize{double(rect.width), double(rect.height)});
  options.x = x;
  options.y = y;
  // The moments a capture's time line needs from the window itself.
  options.on_event = [&app](platform::WindowEvent event) {
    if (event == platform::WindowEvent::Mapped) {
      core::write_ops_event("overlay-window", core::OpsFields().text("action", "mapped"));
      overlay_mapped(app);
    }
    if (event == platform::WindowEvent::Painted) core::write_ops_event("overlay-window", core::OpsFields().text("action", "painted"));
  };
  return options;
}

// What follows every placement once the window exists on the screen: the overlay's id is noted for
// long capture, which leaves the window out of its frames. X11 cannot keep a window out of every screen
// grab, so the overlay is visible to them; the page takes the paths for a system that includes it.
void note_native_window(core::App& app, platform::WebviewShell& shell) {
  const std::optional<std::uint64_t> handle = shell.native_handle(kCaptureLabel);
  if (!handle) return;
  core::write_ops_event("capture-wda", core::OpsFields().flag("applied", false).text("reason", "no-exclusion-on-x11"));
  app.data.capture.overlay_window.set(handle);
}

// Gives the window a backdrop of the monitor's size once and clears it: the shell keeps the memory it
// converted the picture into, so the first capture does not pay for fresh memory. Opaque, as a screen
// picture is, so what the shell readies for such pictures is ready too.
void warm_backdrop(platform::WindowBackdrop& backdrop, const DesktopRect& rect) {
  auto blank = std::make_shared<platform::RgbaImage>();
  blank->width = rect.width;
  blank->height = rect.height;
  blank->pixels.assign(std::size_t(rect.width) * std::size_t(rect.height) * 4, 0);
  for (std::size_t alpha = 3; alpha < blank->pixels.size(); alpha += 4) blank->pixels[alpha] = 255;
  (void)backdrop.set(kCaptureLabel, std::move(blank), 0);
  (void)backdrop.set(kCaptureLabel, nullptr, 0);
}

// The first capture would otherwise pay for what the window sets up the first time it is shown at full
// size (its drawing surfaces, the backdrop's memory). So the new window is shown once, letting input
// through and painting nothing, as far off-screen as the window manager allows, and parked a moment
// later; its page loads once it is parked (see `park_capture_window`).
void warm_up(core::App& app, platform::WebviewShell& shell, const DesktopRect& rect) {
  if (app.platform.backdrop) warm_backdrop(*app.platform.backdrop, rect);
  (void)shell.set_ignore_cursor_events(kCaptureLabel, true);
  (void)shell.set_invisible(kCaptureLabel, true);
  (void)shell.resize(kCaptureLabel, rect.width, rect.height);
  (void)shell.place(kCaptureLabel, kOffScreen, kOffScreen);
  (void)shell.show(kCaptureLabel);
  constexpr std::chrono::milliseconds kShownFor{500};
  (void)app.platform.main_loop->post_after(kShownFor, [&app] {
    if (!app.data.capture.capture_open.load()) park_capture_window(app);
  });
}

// Physical pixels per page pixel of a window, 1 when unknown.
double page_scale_of(const std::optional<platform::WindowState>& state) {
  return state && state->page_scale > 0 ? state->page_scale : 1;
}

// A rectangle of the page in the window's physical pixels, each edge rounded on its own, so it keeps
// the page's own edges at any scale.
WindowRect to_window_pixels(const StageRect& rect, double scale) {
  const auto edge = [scale](double v) { return num::round_to<std::int32_t>(v * scale); };
  const std::int32_t left = edge(rect.x), top = edge(rect.y);
  return WindowRect{left, top, edge(rect.x + rect.width) - left, edge(rect.y + rect.height) - top};
}

}  // namespace

DesktopRect overlay_rect(const std::optional<OverlayTarget>& target, const std::optional<OverlaySpan>& span) {
  // Without a target the window covers 1280 x 800 at the desktop's corner, as if over such a monitor.
  const OverlayTarget base = target.value_or(OverlayTarget{0, 0, kDefaultWidth, kDefaultHeight, 1});
  std::optional<DesktopRect> second;
  if (span) second = DesktopRect{span->x, span->y, span->width, span->height};
  const DesktopRect frame = span_geometry(base, second).frame;
  return {frame.x, frame.y, frame.width, frame.height};
}

void load_overlay_page(core::App& app) {
  platform::WebviewShell* shell = app.platform.shell.get();
  if (shell && shell->has_window(kCaptureLabel)) (void)shell->load_page(kCaptureLabel);
}

void show_capture_window(core::App& app, std::optional<OverlayTarget> target, OverlayMode mode) {
  platform::WebviewShell* shell = app.platform.shell.get();
  if (!shell) return;
  const DesktopRect rect = overlay_rect(target, app.data.capture.overlay_span.get());
  const bool off_screen = mode == OverlayMode::OffScreen;
  const std::int32_t x = off_screen ? kOffScreen : rect.x;
  const std::int32_t y = off_screen ? kOffScreen : rect.y;

  if (!shell->has_window(kCaptureLabel)) {
    if (!shell->create_window(overlay_options(app, rect, x, y))) return;
    app.data.capture.overlay_page.listening = false;  // the new page has set no listener yet
  }
  note_native_window(app, *shell);

  if (mode == OverlayMode::PlaceHidden) {
    warm_up(app, *shell, rect);
    return;
  }
  // Without the frozen frame beneath it, only the page can show the capture.
  if (mode == OverlayMode::OffScreen) load_overlay_page(app);
  // Failures of these requests leave the window where it was; the next placement tries again. A window
  // manager may keep the window on the screen instead of off it, so it stays invisible until revealed:
  // until then not one pixel of the screen may change.
  (void)shell->resize(kCaptureLabel, rect.width, rect.height);
  (void)shell->place(kCaptureLabel, x, y);
  if (off_screen) (void)shell->set_invisible(kCaptureLabel, true);
  (void)shell->show(kCaptureLabel);
  if (mode == OverlayMode::Reveal) {
    (void)shell->set_invisible(kCaptureLabel, false);
    (void)shell->focus(kCaptureLabel);
  }
}

void park_capture_window(core::App& app) {
  set_capture_passthrough(app);
  platform::WebviewShell* shell = app.platform.shell.get();
  if (!shell || !shell->has_window(kCaptureLabel)) return;
  if (app.platform.backdrop) (void)app.platform.backdrop->set(kCaptureLabel, nullptr, 0);
  (void)shell->hide(kCaptureLabel);
  (void)shell->resize(kCaptureLabel, 1, 1);
  (void)shell->place(kCaptureLabel, kOffScreen, kOffScreen);
  (void)shell->set_ignore_cursor_events(kCaptureLabel, true);
  // Shown, so the next capture finds its page ready, but invisible: a window manager without a
  // compositor would otherwise leave the parked window's pixel on the screen.
  (void)shell->set_invisible(kCaptureLabel, true);
  (void)shell->show(kCaptureLabel);
  // The page loads and runs now, one pixel large, so that the next capture finds it listening: a page
  // loaded as the capture begins answers the user's first drag only a second later.
  load_overlay_page(app);
  core::write_ops_event("overlay-window", core::OpsFields().text("action", "parked"));
}

void renew_capture_window(core::App& app) {
  platform::WebviewShell* shell = app.platform.shell.get();
  if (!shell) return;
  // A capture that started meanwhile owns the window; the next close renews it.
  if (app.data.capture.capture_open.load()) return;
  set_capture_passthrough(app);
  if (shell->has_window(kCaptureLabel)) (void)shell->close(kCaptureLabel);
  app.data.capture.overlay_page = {};  // what it held was for captures that have ended
  // Parked at once, where its page loads: what the warm-up at start readies lives on in this process.
  if (!shell->create_window(overlay_options(app, kParkedSize, kOffScreen, kOffScreen))) return;
  park_capture_window(app);
  note_native_window(app, *shell);
}

namespace {

// The one way a window's pointer input is changed: it lets input through (`through`) but inside
// `kept` (physical pixels), or takes it everywhere. Only what differs from `state` is asked for.
void set_input_region(platform::WebviewShell& shell, std::string_view label, const std::optional<platform::WindowState>& state,
                      bool through, std::vector<WindowRect> kept) {
  // The kept rectangles first: a window that lets input through never does so where it should keep it.
  if (!state || state->input_kept != kept) (void)shell.set_input_kept(label, std::move(kept));
  if (!state || state->ignores_cursor != through) (void)shell.set_ignore_cursor_events(label, through);
  // A click that went through may have brought the window beneath to the top: a window kept above
  // comes back over it once it takes the pointer again.
  if (state && state->ignores_cursor && !through && state->keep_above) (void)shell.set_keep_above(label, true);
}

}  // namespace

void set_click_through_style(core::App& app, std::string_view label, bool on, const std::vector<StageRect>& kept) {
  platform::WebviewShell* shell = app.platform.shell.get();
  if (!shell || !shell->has_window(label)) return;
  auto state = shell->window_state(label);
  std::vector<WindowRect> physical;
  for (const StageRect& rect : kept) physical.push_back(to_window_pixels(rect, page_scale_of(state)));
  set_input_region(*shell, label, state, on, std::move(physical));
}

void let_input_through_hole(core::App& app, const StageRect& hole, const std::vector<StageRect>& kept) {
  platform::WebviewShell* shell = app.platform.shell.get();
  if (!shell || !shell->has_window(kCaptureLabel)) return;
  const std::optional<platform::WindowState> state = shell->window_state(kCaptureLabel);
  if (!state) return;
  const double scale = page_scale_of(state);
  // Round the hole as the window's shape cuts it (show_screen_through_overlay), so that without a
  // compositing manager what shows the screen beneath and what lets input through are one region.
  std::vector<WindowRect> physical = platform::shape_around(state->width, state->height, to_window_pixels(hole, scale));
  for (const StageRect& rect : kept) physical.push_back(to_window_pixels(rect, scale));
  set_input_region(*shell, kCaptureLabel, state, true, std::move(physical));
}

void set_capture_passthrough(core::App& app, std::optional<StageRect> shaded) {
  // A mode that let clicks through ended that first (the recording at the capture's start and end, and
  // when it turns its own pass-through off), so no decision of its poll lets clicks through again.
  set_click_through_style(app, kCaptureLabel, false);
  show_screen_through_overlay(app, std::nullopt);
  shade_round_overlay(app, shaded);
}

void shade_round_overlay(core::App& app, std::optional<StageRect> region) {
  platform::WebviewShell* shell = app.platform.shell.get();
  platform::WindowBackdrop* backdrop = app.platform.backdrop.get();
  if (!shell || !backdrop || !shell->has_window(kCaptureLabel)) return;
  const std::optional<platform::WindowState> state = shell->window_state(kCaptureLabel);
  if (!state) return;
  // Without a compositor the frozen picture round the region carries the shade already.
  std::optional<platform::Surround> surround;
  if (region && shell->compositing() && !app.data.capture.overlay_span.get()) {
    const auto& [r, g, b] = platform::kShadeInk;
    surround = platform::Surround{to_window_pixels(*region, page_scale_of(state)), r << 24 | g << 16 | b << 8 | kSelectionShadeAlpha};
  }
  if (backdrop->surround(kCaptureLabel) != surround) (void)backdrop->set_surround(kCaptureLabel, surround);
}

void unshade_frozen_selection(core::App& app, std::optional<StageRect> selection) {
  platform::WebviewShell* shell = app.platform.shell.get();
  platform::WindowBackdrop* backdrop = app.platform.backdrop.get();
  if (!shell || !backdrop || !shell->has_window(kCaptureLabel)) return;
  std::optional<WindowRect> clear;
  if (selection) clear = to_window_pixels(*selection, page_scale_of(shell->window_state(kCaptureLabel)));
  (void)backdrop->set_clear(kCaptureLabel, clear);
}

void unshade_frozen_screen(core::App& app) {
  platform::WebviewShell* shell = app.platform.shell.get();
  platform::WindowBackdrop* backdrop = app.platform.backdrop.get();
  if (!shell || !backdrop || !shell->has_window(kCaptureLabel)) return;
  const std::optional<platform::WindowState> state = shell->window_state(kCaptureLabel);
  if (!state) return;
  (void)backdrop->set_clear(kCaptureLabel, WindowRect{0, 0, state->width, state->height});
}

void show_screen_through_overlay(core::App& app, std::optional<StageRect> hole, const std::vector<StageRect>& shown) {
  platform::WebviewShell* shell = app.platform.shell.get();
  platform::WindowBackdrop* backdrop = app.platform.backdrop.get();
  if (!shell || !backdrop || !shell->has_window(kCaptureLabel)) return;
  const double scale = page_scale_of(shell->window_state(kCaptureLabel));
  std::optional<WindowRect> physical;
  if (hole) physical = to_window_pixels(*hole, scale);
  std::vector<WindowRect> pieces;
  for (const StageRect& rect : shown) pieces.push_back(to_window_pixels(rect, scale));
  (void)platform::show_screen_through(*shell, *backdrop, kCaptureLabel, physical, pieces);
}

std::optional<LogicalPoint> sample_cursor_position(core::App& app) {
  platform::Display* display = app.platform.display.get();
  if (!display) return std::nullopt;
  const std::optional<platform::ScreenPoint> point = display->pointer_position();
  if (!point) return std::nullopt;
  double scale = 1;
  if (auto monitor = platform::nearest_monitor(display->monitors(), *point)) scale = monitor->scale();
  return LogicalPoint{point->x / scale, point->y / scale};
}

std::optional<LogicalPoint> read_overlay_target(core::App& app) {
  if (std::optional<OverlayTarget> target = app.data.capture.overlay_target.get()) return LogicalPoint{target->x, target->y};
  platform::WebviewShell* shell = app.platform.shell.get();
  if (!shell) return std::nullopt;
  std::optional<platform::WindowState> state = shell->window_state(kCaptureLabel);
  if (!state) return std::nullopt;
  const double scale = state->scale_factor > 0 ? state->scale_factor : 1;
  return LogicalPoint{state->x / scale, state->y / scale};
}

Status emit_to_window(core::App& app, std::string_view label, std::string_view event, std::string payload_json) {
  if (!app.platform.shell) return fail("no window shell");
  return app.platform.shell->emit_to(label, event, std::move(payload_json));
}

Status emit_number_to_window(core::App& app, std::string_view label, std::string_view event, std::uint64_t number) {
  if (!platform::is_valid_event_name(event)) return fail(std::string(platform::kInvalidEventNameError));
  return emit_to_window(app, label, event, std::to_string(number));
}

DisplayChangeGate::Verdict DisplayChangeGate::on_change(Clock::time_point now) {
  if (!last_passed_ || now < *last_passed_ || now - *last_passed_ >= kMergeWindow) {
    last_passed_ = now;
    trailing_due_.reset();
    return Verdict::PassOn;
  }
  trailing_due_ = *last_passed_ + kMergeWindow;
  return Verdict::Merge;
}

bool DisplayChangeGate::take_trailing(Clock::time_point now) {
  if (!trailing_due_ || now < *trailing_due_) return false;
  trailing_due_.reset();
  last_passed_ = now;
  return true;
}

namespace {

// Tells the overlay's page that the displays changed, so it measures its layout again.
void notify_monitors_changed(core::App& app) {
  if (!app.platform.shell || !app.platform.shell->has_window(kCaptureLabel)) return;
  if (!emit_to_window(app, kCaptureLabel, core::events::kMonitorsChanged, "\"display\"")) return;
  core::write_ops_event("monitors", core::OpsFields().text("action", "notified").text("reason", "display"));
}

void on_display_change(core::App& app, const std::shared_ptr<DisplayChangeGate>& gate, std::int32_t width,
                       std::int32_t height) {
  const DisplayChangeGate::Verdict verdict = gate->on_change(app.platform.main_loop->now());
  const bool emit = verdict == DisplayChangeGate::Verdict::PassOn;
  core::write_ops_event("monitors",
                        core::OpsFields().text("action", "display-change").number("w", width).number("h", height).flag("emit", emit));
  if (emit) {
    notify_monitors_changed(app);
    return;
  }
  // The trailing change of a burst; several merged changes share one check, which finds nothing to do
  // when a later change has already been passed on.
  const auto due = gate->trailing_due();
  const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(*due - app.platform.main_loop->now());
  (void)app.platform.main_loop->post_after(delay, [&app, gate] {
    if (gate->take_trailing(app.platform.main_loop->now())) notify_monitors_changed(app);
  });
}

}  // namespace

void watch_overlay_display_changes(core::App& app) {
  if (!app.platform.display) return;
  // Used on the main thread only, where display changes arrive; it lives as long as the watch.
  auto gate = std::make_shared<DisplayChangeGate>();
  const Status watching = app.platform.display->watch_display_changes(
      [&app, gate](std::int32_t width, std::int32_t height) { on_display_change(app, gate, width, height); });
  core::write_ops_event("monitors", core::OpsFields().text("action", "watch").flag("ok", watching.has_value()));
}

}  // namespace tovenix::capture
