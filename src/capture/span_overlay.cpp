/*
 * Works out where the capture overlay lies when it covers its own monitor and perhaps a second
 * screen, and carries out the page's command to stretch it or bring it back. The command stores
 * the wanted span, has the main thread show the capture window and waits for that, then computes
 * the geometry from the same target and span for both the log line and the reply. Rectangles are
 * physical desktop pixels, with the parts also given relative to the window's frame.
 */
#include "capture/span_overlay.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/numeric.h"
#include "base/text.h"
#include "capture/capture_render.h"
#include "capture/capture_service.h"
#include "capture/rect_json.h"
#include "core/app.h"
#include "core/command_table.h"
#include "core/main_thread.h"
#include "core/ops_fields.h"
#include "core/ops_log.h"
#include "frontend/window_labels.h"

namespace tovenix::capture {
namespace {

using nlohmann::json;

std::int32_t to_i32(std::int64_t v) { return num::saturate_int<std::int32_t>(v); }


// The scale factor of the capture window; 1 when it does not exist or has none to read.
double capture_window_scale(core::App& app) {
  // No shell, no window state and a scale factor of 0 or less all lead to 1, so the page never
  // receives a scale it cannot divide by.
  if (!app.platform.shell) return 1;
  auto state = app.platform.shell->window_state(frontend::labels::kCapture);
  if (!state || state->scale_factor <= 0) return 1;
  return static_cast<double>(state->scale_factor);
}

std::string ints(const DesktopRect& r) {
  return "[" + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
         std::to_string(r.height) + "]";
}

void log_span(const SpanGeometry& g, double scale) {
  // Whole numbers, so their shortest float form is the integer itself.
  core::write_ops_event("overlay-span", core::OpsFields()
                                      .flag("spanned", g.second.has_value())
                                      .raw("frame", ints(g.frame))
                                      .decimals("scale", scale, 3)
                                      .raw("capture", ints(g.capture))
                                      .raw("second", g.second ? ints(*g.second) : std::string("null")));
}

}  // namespace

DesktopRect physical_target(const OverlayTarget& target) {
  return desktop_of(LogicalRect{target.x, target.y, target.width, target.height}, target.scale);
}

// With a span, the frame is the smallest rectangle around both screens. A target of 1920 x 1080 at
// (0, 0) with scale 1 and a second screen of 1280 x 1024 at (-1280, 0) give a frame at (-1280, 0)
// of 3200 x 1080; within it the second screen starts at (0, 0) and the capture at (1280, 0).
// Without a span the frame is the target itself.
SpanGeometry span_geometry(const OverlayTarget& target, const std::optional<DesktopRect>& span) {
  SpanGeometry g;
  g.capture_screen = physical_target(target);
  const DesktopRect& t = g.capture_screen;
  if (!span) {
    g.frame = t;
  } else {
    const DesktopRect& s = *span;
    std::int64_t left = std::min<std::int64_t>(t.x, s.x);
    std::int64_t top = std::min<std::int64_t>(t.y, s.y);
    // The sums need 64 bits: an x and a width of 2,000,000,000 each add up to 4,000,000,000,
    // beyond what 32 bits hold.
    std::int64_t right = std::max(std::int64_t{t.x} + t.width, std::int64_t{s.x} + s.width);
    std::int64_t bottom = std::max(std::int64_t{t.y} + t.height, std::int64_t{s.y} + s.height);
    g.frame = {to_i32(left), to_i32(top), to_i32(std::max<std::int64_t>(1, right - left)),
               to_i32(std::max<std::int64_t>(1, bottom - top))};
    g.second = relative_to(s, g.frame);
  }
  g.capture = relative_to(t, g.frame);
  return g;
}

Result<core::Reply> span_overlay_to_second_screen(core::CommandContext& ctx, std::optional<core::Int32x4> physical) {
  core::App& app = ctx.app;
  std::optional<OverlayTarget> target = app.data.capture.overlay_target.get();
  if (!target) return fail(std::string(kNothingCapturedText));
  // Both checks come before the span is stored, so a refused command leaves the previous span in
  // place.
  if (!app.capture->built()) return fail(core::not_available_error("span_overlay_to_second_screen"));

  std::optional<DesktopRect> span;
  // A width or height of 0 or below leaves `span` empty, and storing that empty value is what ends
  // an earlier stretch.
  if (physical && (*physical)[2] > 0 && (*physical)[3] > 0) {
    span = DesktopRect{(*physical)[0], (*physical)[1], (*physical)[2], (*physical)[3]};
  }
  // Stored before the window is shown, so whatever reads the span during that call finds the new
  // one.
  app.data.capture.overlay_span.set(span);

  auto shown = core::run_on_main_and_wait(app, [&app, target] { app.capture->show_capture_window(target, OverlayMode::Reveal); });
  if (!shown) return fail(shown.error());

  SpanGeometry g = span_geometry(*target, span);
  // Read only after the window has been shown, because a window's scale factor can change with the
  // screen it is on.
  double scale = capture_window_scale(app);
  log_span(g, scale);
  // The ordered JSON type keeps the keys in the order written here; `second` is null while no span
  // is active.
  nlohmann::ordered_json reply = {{"frame", rect_json(g.frame)},
                                  {"captureScreen", rect_json(g.capture_screen)},
                                  {"capture", rect_json(g.capture)},
                                  {"second", g.second ? rect_json(*g.second) : nlohmann::ordered_json(nullptr)},
                                  {"scale", scale}};
  return core::Reply::json(reply.dump());
}

}  // namespace tovenix::capture
