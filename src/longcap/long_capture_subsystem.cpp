/*
 * Binds the long-capture session and the automatic scroller to the running program, and answers
 * the application's calls on long capture. Two builders fill tables of callbacks through which
 * both reach the screen grabber, the overlay page, the log, threads and the main thread. The
 * subsystem owns one grabber, which the session and the scroller share. Ending a capture takes two
 * calls: reset() tells the work to stop without waiting for it, then wait_until_idle() waits on
 * the flags its threads lower.
 */
#include "longcap/long_capture_subsystem.h"

#include <chrono>
#include <thread>

#include "base/thread.h"
#include "capture/capture_service.h"
#include "picture/png_encode.h"
#include "core/event_table.h"
#include "core/main_thread.h"
#include "core/ops_fields.h"
#include "core/ops_log.h"
#include "core/ops_sanitizer.h"
#include "frontend/window_labels.h"
#include "longcap/overlay_events.h"
#include "longcap/page_nudge.h"
#include "longcap/scroll_pass.h"
#include "longcap/scroll_target.h"

namespace tovenix::longcap {
namespace {

// One budget for the whole wait, not one per flag: if the stitching loop takes 2000 ms to end, the
// scroller, the poll and a pending pass check share the remaining 500 ms.
constexpr std::chrono::milliseconds kIdleWait{2500};

// The session's ports in the running program: the grabber, the overlay, the log and real threads.
SessionPorts program_ports(core::App& app, capture::ScreenRegionReader& screen) {
  SessionPorts p;
  p.grab = [&screen](double x, double y, double w, double h) -> std::expected<RgbaImage, std::string> {
    return screen.read_region(x, y, w, h);
  };
  p.release_grabs = [&screen] { screen.release(); };
  p.overlay_origin = [&app]() -> std::optional<std::pair<double, double>> {
    // Runs on the session's start thread, which blocks here until the main thread has answered.
    // The outer check covers a job that failed to run, the inner one an overlay without a target;
    // either way the session falls back to the origin 0,0.
    auto origin = core::run_on_main_and_wait(app, [&app] { return capture::read_overlay_target(app); });
    if (!origin || !*origin) return std::nullopt;
    return std::pair{(*origin)->x, (*origin)->y};
  };
  p.send_progress = [&app](std::string payload) {
    (void)capture::emit_to_window(app, capture::kCaptureLabel, core::events::kLongProgress, std::move(payload));
  };
  p.long_auto_off = [&app] { emit_long_auto(app, false); };
  p.capture_open = [&app] { return capture::capture_is_open(app); };
  p.encode_png = [](const RgbaImage& image) -> std::expected<std::vector<std::uint8_t>, std::string> {
    return picture::encode_png(image);
  };
  p.log = [](std::string_view event, const core::OpsFields& fields) { core::write_ops_event(event, fields); };
  p.sleep = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
  // The thread is detached, so nothing can join it and its end shows only in the flags
  // wait_until_idle() reads. A false return lets the session lower loop_running again, so a later
  // start can retry.
  p.start_thread = [](std::function<void()> body) {
    auto thread = spawn_thread(std::move(body));
    if (!thread) return false;
    thread->detach();
    return true;
  };
  return p;
}

AutoPorts auto_ports(core::App& app, LongSession& session, capture::ScreenRegionReader& screen) {
  AutoPorts p;
  // A local table is enough: the callbacks copied from it refer to the app and the grabber, not to
  // the table itself.
  SessionPorts base = program_ports(app, screen);
  p.grab = base.grab;
  p.lock_target = [&app](std::pair<double, double> centre, OwnWheel own_wheel) {
    return lock_scroll_target(app, centre, std::move(own_wheel));
  };
  p.target_alive = [&app](const ScrollLock& lock) { return target_alive(app, lock); };
  p.target_point = [&app, &session] { return scroll_target_point(app, session); };
  p.pid_under = [&app](std::pair<double, double> centre) -> std::optional<std::uint32_t> {
    const auto at = physical_point(app, centre);
    const auto window = at ? window_under_point(app, *at) : std::nullopt;
    if (!window) return std::nullopt;
    return window->process_id;
  };
  p.cursor_json = [&app] { return cursor_json(app); };
  p.notify_long_auto = [&app](bool on) { emit_long_auto(app, on); };
  p.notify_stopped_by_input = [&app](std::optional<std::string_view> key) {
    // The payload is JSON: a key goes out as a quoted string, its absence as a bare null.
    const std::string payload = key ? core::quote_json_string(*key) : "null";
    if (app.platform.shell) (void)capture::emit_to_window(app, capture::kCaptureLabel, core::events::kLongAutoInput, payload);
  };
  p.suspend_pass = [&app] { (void)core::run_on_main(app, [&app] { suspend_long_scroll_pass(app); }); };
  p.apply_pass = [&app] { (void)core::run_on_main(app, [&app] { apply_long_scroll_pass_on_main(app); }); };
  p.watch_input = [&app](std::function<void(platform::RawInput)> seen) -> Result<std::unique_ptr<platform::InputWatch>> {
    if (!app.platform.input) return fail("no input");
    return app.platform.input->watch_input(std::move(seen), kWatchStartWait);
  };
  p.click_check = [&app]() -> std::optional<std::pair<std::pair<double, double>, bool>> {
    const std::optional<LogicalPoint> at = capture::sample_cursor_position(app);
    if (!at) return std::nullopt;
    return std::pair{std::pair{at->x, at->y}, click_stops_auto_scroll(app, {at->x, at->y})};
  };
  p.capture_open = base.capture_open;
  p.now_ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  };
  p.sleep = base.sleep;
  p.start_thread = base.start_thread;
  p.log = base.log;
  return p;
}

}  // namespace

// The session's callbacks refer to the grabber, and the scroller's to both, so the header must
// keep declaring the members in this order: grabber, session, scroller. The two hooks are set in
// the body because the first needs the finished scroller.
LongCaptureSubsystem::LongCaptureSubsystem(core::App& app)
    : app_(app),
      screen_(capture::make_screen_region_reader(app)),
      session_(program_ports(app, *screen_)),
      auto_(session_, auto_ports(app, session_, *screen_)) {
  session_.set_auto_ender([this] { auto_.end_with_session(); });
  // The stitching loop calls this from its own thread, so the nudge is handed to the main thread;
  // the amount is captured by value because the job may outlive this call.
  session_.set_nudge_sender([this](NudgePacer::Amount amount) {
    (void)core::run_on_main(app_, [this, amount] { (void)send_nudge(app_, session_, amount); });
  });
}

void LongCaptureSubsystem::apply_scroll_pass_on_main() { apply_long_scroll_pass_on_main(app_); }
void LongCaptureSubsystem::clear_scroll_pass_on_main() { clear_long_scroll_on_main(app_); }

// Stopping the session also ends automatic scrolling, through the hook set in the constructor.
void LongCaptureSubsystem::reset() {
  session_.stop();
  drop_long_scroll(app_);
}

void LongCaptureSubsystem::wait_until_idle() {
  if (app_.on_main_thread()) {
    core::write_ops_event("wait-skip", core::OpsFields().text("why", "on main thread"));
    return;
  }
  LongScrollState& scroll = app_.data.longcap.scroll;
  // Each piece of work lowers its own flag when it ends: the wait follows them one after the other,
  // and looks at all of them again once each was seen down, since a round may start another.
  const auto deadline = std::chrono::steady_clock::now() + kIdleWait;
  for (;;) {
    // Running out of time returns just as being idle does, so the caller cannot tell the two
    // apart.
    if (session_.loop_running.load()) {
      if (!session_.loop_running.wait_lowered_until(deadline)) return;
    } else if (auto_.thread_running()) {
      if (!auto_.wait_thread_ended(deadline)) return;
    } else if (scroll.poll_running.load()) {
      if (!scroll.poll_running.wait_lowered_until(deadline)) return;
    } else if (scroll.pass_pending.load()) {
      if (!scroll.pass_pending.wait_lowered_until(deadline)) return;
    } else {
      return;
    }
  }
}

void LongCaptureSubsystem::close_long_edit_for_capture() {
  // Lowered before the window closes: an opener still on its way checks this flag on the main
  // thread and then shows nothing. Unlike close_long_edit, this leaves the capture session alone.
  app_.data.longcap.long_edit_open.store(false);
  platform::WebviewShell* shell = app_.platform.shell.get();
  if (shell && shell->has_window(frontend::labels::kLongEdit)) (void)shell->close(frontend::labels::kLongEdit);
}

std::optional<RgbaImage> LongCaptureSubsystem::take_picture() {
  // Must come before the snapshot, since it grabs and stitches one last frame. The stitched state
  // is kept, so the session can still be resumed.
  session_.finish();
  // The picture is taken for copy, save, pin or recognition: the page beneath gets no more input
  // through the hole, so a click on the recognised text, or the keys that follow it, stay with us.
  // The style is the shell's, changed on the main thread; the state goes at once.
  app_.data.longcap.scroll.pass.set(std::nullopt);
  (void)core::run_on_main(app_, [&app = app_] { clear_long_scroll_on_main(app); });
  return session_.snapshot();
}

}  // namespace tovenix::longcap
