#include "capture/capture_session.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <utility>

#include "base/i18n_message.h"
#include "base/thread.h"
#include "picture/clipboard_writer.h"
#include "capture/notices.h"
#include "capture/overlay_window.h"
#include "core/event_table.h"
#include "frontend/window_labels.h"
#include "core/main_thread.h"
#include "core/ops_fields.h"
#include "core/ops_log.h"
#include "core/ops_sanitizer.h"
#include "platform/clipboard.h"

namespace tovenix::capture {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kIdleWait{2500};
constexpr milliseconds kIdlePoll{10};
constexpr milliseconds kPinOpsWait{2000};
constexpr milliseconds kAnnounceWait{3000};
constexpr std::string_view kPageSilentText = "the capture window's page did not start in time";
// The window long capture shows its stitched picture in; a new capture closes it.
constexpr std::string_view kLongEditLabel = frontend::labels::kLongEdit;

// One step of a capture's way from the shortcut to the shaded frame on the screen; the log's time of
// each line gives the time line (grab, window grown, backdrop, shown, mapped, painted, page listening,
// page painted).
void log_capture_step(std::string_view step, std::uint64_t generation) {
  core::write_ops_event("capture-step", core::OpsFields().text("step", step).number("generation", generation));
}

void show_if_current(core::App& app, std::uint64_t generation, Notice notice) {
  if (capture_is_current(app, generation)) show_notice(app, std::move(notice));
}

// Gives the earlier clipboard content back, when the clipboard still holds the session's last write.
void put_back_clipboard(core::App& app, const CaptureSession& session) {
  if (!session.clipboard_seq || !app.platform.clipboard) return;
  platform::Clipboard& clipboard = *app.platform.clipboard;
  if (clipboard.sequence_number() != *session.clipboard_seq) {
    core::write_ops_event("clipboard-kept", core::OpsFields().text("why", "changed since our write"));
    return;
  }
  // Put-back errors are ignored: the user's clipboard then keeps the capture, which is all we can do.
  std::visit(
      [&](const auto& earlier) {
        using T = std::decay_t<decltype(earlier)>;
        if constexpr (std::is_same_v<T, EarlierText>) {
          (void)picture::put_text_on_clipboard(clipboard, earlier.utf8);
        } else if constexpr (std::is_same_v<T, EarlierImage>) {
          (void)clipboard.write(platform::ClipboardContent{.png = earlier.png});
        } else if constexpr (std::is_same_v<T, EarlierFiles>) {
          (void)clipboard.write(platform::ClipboardContent{.files = earlier.paths});
        }
      },
      session.earlier_clipboard);
}

// The shade the page lays over the frozen picture outside the selection (its alpha over black).
constexpr std::uint8_t kFrozenShadeAlpha = 0x38;

// Gives the overlay window the frozen frame to paint beneath its page; false when it cannot.
bool paint_frozen_frame(core::App& app, std::shared_ptr<const CapturedImage> frame) {
  platform::WebviewShell* shell = app.platform.shell.get();
  if (!shell || !shell->has_window(kCaptureLabel)) return false;
  return shell->set_backdrop(kCaptureLabel, std::move(frame), kFrozenShadeAlpha).has_value();
}

// Gives up the recording that ran in the overlay when it closed: the engine stops it and deletes its
// file (a recording stopped before keeps its file until the page saves or discards it).
void release_recording(core::App& app, std::optional<std::uint64_t> recording) {
  if (!recording) core::write_ops_event("close-cleanup-recording", core::OpsFields().flag("session", false));
  app.record->release_recording(recording);
}

bool long_capture_busy(core::App& app) {
  const longcap::LongScrollState& scroll = app.data.longcap.scroll;
  if (app.longcap->capture_busy()) return true;
  return scroll.poll_running.load() || scroll.pass_pending.load();
}

// Waits until the capture's announcement reached the page; false when the page did not listen in
// time. A capture that ended meanwhile returns at once (true: nothing is left to report).
bool wait_until_announced(core::App& app, std::uint64_t generation, const std::atomic<bool>& announced,
                          milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!announced.load()) {
    if (!capture_is_current(app, generation)) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kIdlePoll);
  }
  return true;
}

}  // namespace

Status start_capture_thread(std::function<void()> body) {
  auto thread = spawn_thread(std::move(body), kDefaultStackSize);
  if (!thread) return fail(thread.error());
  thread->detach();
  return {};
}

bool capture_is_current(const core::App& app, std::uint64_t generation) {
  return app.data.capture.capture_open.load() && app.data.capture.capture_generation.load() == generation;
}

// ---- trigger and worker ----

void trigger_capture(CaptureHost& host) {
  core::App& app = host.app;
  if (app.data.capture.capture_open.exchange(true)) {
    app.data.capture.capture_open.store(false);
    core::write_ops_event("cancel", core::OpsFields().text("reason", "shortcut"));
    end_capture_session(host, false);
    return;
  }
  const std::uint64_t generation = app.data.capture.capture_generation.fetch_add(1) + 1;
  log_capture_step("shortcut", generation);
  auto started = host.start_worker([&host, generation] { run_capture_worker(host, generation); });
  if (!started) {
    // Left set, the flag would turn every later press of the shortcut into a cancel.
    app.data.capture.capture_generation.fetch_add(1);
    app.data.capture.capture_open.store(false);
    show_notice(app, window_error_notice(started.error()));
  }
}

PrepareResult prepare_capture_overlay(core::App& app, std::uint64_t generation) {
  if (!capture_is_current(app, generation)) return {};
  hide_notice(app);
  app.data.longcap.long_edit_open.store(false);
  if (platform::WebviewShell* shell = app.platform.shell.get(); shell && shell->has_window(kLongEditLabel)) {
    (void)shell->close(kLongEditLabel);
  }
  const std::optional<OverlayTarget> target = app.capture->cursor_monitor_geometry();
  app.data.capture.overlay_target.set(target);
  return {target ? PrepareResult::Kind::Monitor : PrepareResult::Kind::NoMonitor, target};
}

void tell_overlay_page(core::App& app, std::function<void()> tell) {
  OverlayPage& page = app.data.capture.overlay_page;
  if (page.listening) return tell();
  // A page still loading would miss the event and with it the capture; and the user's first press,
  // drag or key, which the window holds until the page has heard of the capture.
  if (page.held.empty()) {
    core::write_ops_event("overlay-page", core::OpsFields().text("action", "awaited"));
    if (platform::WebviewShell* shell = app.platform.shell.get(); shell && shell->has_window(kCaptureLabel)) {
      (void)shell->hold_input(kCaptureLabel, true);
    }
  }
  page.held.push_back(std::move(tell));
}

void overlay_page_listens(core::App& app) {
  OverlayPage& page = app.data.capture.overlay_page;
  page.listening = true;
  core::write_ops_event("overlay-page", core::OpsFields().text("action", "listening"));
  for (auto& tell : std::exchange(page.held, {})) tell();
  // After the capture's events, so the page applies the input to the capture it came for.
  if (platform::WebviewShell* shell = app.platform.shell.get(); shell && shell->has_window(kCaptureLabel)) {
    (void)shell->hold_input(kCaptureLabel, false);
  }
}

void announce_capture(core::App& app, std::optional<OverlayTarget> target, std::uint64_t generation,
                      std::function<void()> announced) {
  show_capture_window(app, target, OverlayMode::OffScreen);
  log_capture_step("grown", generation);
  tell_overlay_page(app, [&app, generation, announced = std::move(announced)] {
    if (!capture_is_current(app, generation)) return;
    if (!app.platform.shell || !app.platform.shell->has_window(kCaptureLabel)) return;
    (void)emit_number_to_window(app, kCaptureLabel, core::events::kCaptureBegan, generation);
    announced();
  });
}

void install_captured_frame(core::App& app, GrabResult grab, std::uint64_t generation) {
  if (!capture_is_current(app, generation)) return;
  const OverlayTarget target{grab.origin_x, grab.origin_y, grab.width, grab.height, grab.scale};
  app.data.capture.overlay_target.set(target);
  // The window paints the frozen, shaded frame itself beneath the page, so the overlay can go on
  // screen now instead of after the page has loaded and painted the picture (which takes hundreds of
  // milliseconds for a full-screen frame). The page then paints the same pixels over it and reveals.
  set_capture_passthrough(app);
  auto frame = std::make_shared<const CapturedImage>(std::move(grab.image));
  const bool painted_natively = paint_frozen_frame(app, frame);
  log_capture_step(painted_natively ? "backdrop" : "no-backdrop", generation);
  show_capture_window(app, target, painted_natively ? OverlayMode::Reveal : OverlayMode::OffScreen);
  log_capture_step("shown", generation);
  {
    auto session = app.data.capture.session.lock();
    CaptureSession& fresh = session->emplace();
    fresh.frame_size = {frame->width, frame->height};
    fresh.monitor_rect = {grab.origin_x, grab.origin_y, grab.width, grab.height};
    fresh.image = std::move(frame);
    fresh.targets = std::move(grab.targets);
  }
  // After "capture-began": a page that did not listen yet hears both, in order, when it does; the
  // frozen frame is on the screen meanwhile.
  tell_overlay_page(app, [&app, generation] {
    if (!capture_is_current(app, generation)) return;
    if (!app.platform.shell || !app.platform.shell->has_window(kCaptureLabel)) return;
    (void)emit_number_to_window(app, kCaptureLabel, core::events::kPreviewReady, generation);
  });
}

void run_capture_worker(CaptureHost& host, std::uint64_t generation) {
  core::App& app = host.app;
  reset_long_capture(app);
  wait_until_idle(app);

  const auto pin_deadline = Clock::now() + kPinOpsWait;
  while (app.data.pins.pin_ops_in_flight.load() > 0 && Clock::now() < pin_deadline) std::this_thread::sleep_for(kIdlePoll);

  auto prepared = core::run_on_main_and_wait(app, [&app, generation] { return prepare_capture_overlay(app, generation); });
  if (!prepared) {
    show_if_current(app, generation, window_error_notice(prepared.error()));
    return;
  }
  if (prepared->kind == PrepareResult::Kind::Stale || !capture_is_current(app, generation)) return;

  // The page hears of the capture, and the overlay grows to the monitor's size off-screen, as soon as
  // the screen has been read, while the grab checks the picture and lists the windows. Not before:
  // window managers keep "off-screen" windows on the screen, and a window growing to the monitor's
  // size shows unpainted pixels for a while, which the grab would take in. A page that does not listen
  // yet (a fresh overlay still loading) is told when it does, while the frame shows beneath it.
  auto taken = std::make_shared<std::promise<void>>();
  std::future<void> taken_reply = taken->get_future();
  auto announced = std::make_shared<std::atomic<bool>>(false);
  Status posted = fail("the screen was not read");
  const auto announce = [&] {
    posted = app.platform.main_loop->post([&app, target = prepared->target, generation, taken, announced] {
      announce_capture(app, target, generation, [announced] { announced->store(true); });
      taken->set_value();
    });
  };
  log_capture_step("prepared", generation);
  auto grab = host.grabber.grab_screen(prepared->target, host.list_windows, [&] {
    log_capture_step("grabbed", generation);
    announce();
  });
  taken.reset();  // only the posted work may answer now
  if (!grab) {
    show_if_current(app, generation, report_capture_failure(grab.error()));
    return;
  }
  if (!posted) {
    show_if_current(app, generation, window_error_notice(posted.error()));
    return;
  }
  if (!core::recv_timeout(taken_reply, kAnnounceWait)) {
    show_if_current(app, generation, Notice{"error", "i18n:notice.error.window"});
    return;
  }
  if (!capture_is_current(app, generation)) return;
  log_capture_step("listed", generation);
  // Posted, not awaited: the worker needs nothing back, and a main thread that takes long over a large
  // frame (seconds on a loaded machine at 4K) would otherwise end a capture that is about to show,
  // while the install still ran and left its session behind the closed capture. The install checks
  // that its capture is still current when it runs.
  Status installed = core::run_on_main(app, [&app, grab = std::make_shared<GrabResult>(std::move(*grab)), generation] {
    install_captured_frame(app, std::move(*grab), generation);
  });
  if (!installed) {
    show_if_current(app, generation, window_error_notice(installed.error()));
    return;
  }
  if (!wait_until_announced(app, generation, *announced, host.page_wait)) {
    // The user's shortcut ends in a notice rather than a frozen screen that takes no input; closing
    // the capture renews the overlay, so the next one finds a fresh page.
    show_if_current(app, generation, window_error_notice(kPageSilentText));
  }
}

Notice report_capture_failure(const CaptureFailure& failure) {
  Notice notice;
  std::optional<std::string> detail;
  std::visit(
      [&](const auto& f) {
        using T = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<T, PermissionFailure>) {
          notice = {"permission", "i18n:notice.permission.body"};
        } else if constexpr (std::is_same_v<T, AllowedFailure>) {
          notice = {"allowed", "i18n:notice.allowed.body"};
        } else if constexpr (std::is_same_v<T, ReasonFailure>) {
          notice = {"error", "i18n:capture.failure." + std::string(reason_key(f.reason))};
          detail = f.detail;
        } else if constexpr (std::is_same_v<T, SecureFailure>) {
          notice = {"secure", build_i18n_message("notice.secure.body", std::nullopt, f.text)};
        } else {
          notice = {"error", build_i18n_message("notice.error.capture", std::nullopt, f.text)};
        }
      },
      failure);
  core::OpsFields fields;
  fields.text("kind", notice.kind).text("message", notice.message);
  if (detail) fields.text("detail", *detail);
  core::write_ops_event("capture-failed", fields);
  return notice;
}

// ---- ending a capture ----

void end_capture_session(CaptureHost& host, bool keep_clipboard) {
  core::App& app = host.app;
  reset_long_capture(app);
  app.ocr->cancel_recognitions();
  const std::optional<std::uint64_t> recording = read_recording_number(app);
  (void)core::run_on_main(app, [&host, keep_clipboard] { close_capture(host, keep_clipboard); });
  (void)start_capture_thread([&app, recording] {
    release_recording(app, recording);
    wait_until_idle(app);
    // The capture's frames are gone by now (or go on the main thread in a moment, straight back to the
    // system); what they left inside the heaps is returned here, off the main thread.
    if (app.platform.release_free_memory) app.platform.release_free_memory();
    core::write_ops_event("close-cleanup", core::OpsFields());
  });
}

void close_capture(CaptureHost& host, bool keep_clipboard) {
  core::App& app = host.app;
  app.data.capture.capture_generation.fetch_add(1);
  app.data.capture.capture_open.store(false);
  app.data.capture.overlay_span.set(std::nullopt);
  host.grabber.clear_region_cache();
  std::optional<CaptureSession> session = std::exchange(*app.data.capture.session.lock(), std::nullopt);
  // The put-back reads and writes the clipboard, which may wait on other programs: no lock is held.
  if (!keep_clipboard && session) put_back_clipboard(app, *session);
  session.reset();
  (void)core::run_on_main(app, [&app] { renew_capture_window(app); });
  core::write_ops_event("close-done", core::OpsFields());
}

void wait_until_idle(core::App& app) {
  if (app.on_main_thread()) {
    core::write_ops_event("wait-skip", core::OpsFields().text("why", "on main thread"));
    return;
  }
  const auto deadline = Clock::now() + kIdleWait;
  while (Clock::now() < deadline && long_capture_busy(app)) std::this_thread::sleep_for(kIdlePoll);
}

void reset_long_capture(core::App& app) {
  app.longcap->reset_stitch();
  app.data.longcap.scroll.pass.set(std::nullopt);
  emit_long_auto_off(app);
}

void take_capture_session(core::App& app) {
  if (app.data.capture.capture_open.load()) return;
  app.data.capture.session.set(std::nullopt);
}

std::optional<std::uint64_t> read_recording_number(core::App& app) { return app.record->running_recording_number(); }

void start_capture_tear_down(CaptureHost& host, std::optional<std::uint64_t> recording) {
  core::App& app = host.app;
  auto started = start_capture_thread([&host, &app, recording] {
    release_recording(app, recording);
    reset_long_capture(app);
    wait_until_idle(app);
    (void)core::run_on_main(app, [&host, &app] {
      close_capture(host, true);
      if (app.platform.shell && app.platform.shell->has_window(kCaptureLabel)) {
        (void)app.platform.shell->close(kCaptureLabel);
      }
    });
  });
  if (!started) core::write_ops_event("render-failed-teardown", core::OpsFields().flag("started", false));
}

}  // namespace tovenix::capture
