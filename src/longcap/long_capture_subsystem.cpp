#include "longcap/long_capture_subsystem.h"

#include <thread>

#include "base/thread.h"
#include "capture/capture_session.h"
#include "capture/overlay_window.h"
#include "capture/png_encode.h"
#include "core/event_table.h"
#include "core/main_thread.h"
#include "core/ops_log.h"
#include "longcap/scroll_pass.h"

namespace tovenix::longcap {
namespace {

// The session's ports in the running program: the grabber, the overlay, the log and real threads.
SessionPorts program_ports(core::App& app, capture::ScreenGrabber& grabber) {
  SessionPorts p;
  p.grab = [&grabber](double x, double y, double w, double h) -> std::expected<RgbaImage, std::string> {
    auto frame = grabber.grab_region(x, y, w, h);
    if (!frame) return std::unexpected(capture::report_capture_failure(frame.error()).message);
    return std::move(*frame);
  };
  p.overlay_origin = [&app]() -> std::optional<std::pair<double, double>> {
    auto origin = core::run_on_main_and_wait(app, [&app] { return capture::read_overlay_target(app); });
    if (!origin || !*origin) return std::nullopt;
    return std::pair{(*origin)->x, (*origin)->y};
  };
  p.send_progress = [&app](std::string payload) {
    (void)capture::emit_to_window(app, capture::kCaptureLabel, core::events::kLongProgress, std::move(payload));
  };
  p.long_auto_off = [&app] { capture::emit_long_auto_off(app); };
  p.capture_open = [&app] { return app.data.capture.capture_open.load(); };
  p.encode_png = [](const RgbaImage& image) -> std::expected<std::vector<std::uint8_t>, std::string> {
    return capture::encode_png(image);
  };
  p.log = [](std::string_view event, std::string fields) { core::write_ops_event(event, fields); };
  p.sleep = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
  p.start_thread = [](std::function<void()> body) {
    auto thread = spawn_thread(std::move(body));
    if (!thread) return false;
    thread->detach();
    return true;
  };
  return p;
}

}  // namespace

LongCaptureSubsystem::LongCaptureSubsystem(core::App& app)
    : app_(app), grabber_(*app.platform.display), session_(program_ports(app, grabber_)) {}

void LongCaptureSubsystem::apply_scroll_pass_on_main() { apply_long_scroll_pass_on_main(app_); }
void LongCaptureSubsystem::clear_scroll_pass_on_main() { clear_long_scroll_on_main(app_); }

std::optional<RgbaImage> LongCaptureSubsystem::take_picture() {
  session_.finish();
  return session_.snapshot();
}

}  // namespace tovenix::longcap
