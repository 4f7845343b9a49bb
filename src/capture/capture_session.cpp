#include "capture/capture_session.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <thread>
#include <utility>

#include "base/i18n_message.h"
#include "base/thread.h"
#include "picture/clipboard_writer.h"
#include "capture/capture_render.h"
#include "capture/early_drag.h"
#include "capture/notices.h"
#include "capture/overlay_window.h"
#include "core/event_table.h"
#include "core/main_thread.h"
#include "core/ops_fields.h"
#include "core/ops_log.h"
#include "platform/clipboard.h"

namespace tovenix::capture {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kAnnounceWait{3000};
// How long the user's input waits for the page to take in a capture it was told of.
constexpr milliseconds kHeardWait{3000};
// How long the picture check and the window list wait for the frame to reach the screen.
constexpr milliseconds kFrameBeforeChecks{250};
constexpr std::string_view kPageSilentText = "the capture window's page did not start in time";

// One step of a capture's way from the shortcut to the shaded frame on the screen; the log's time of
// each line gives the time line (grab, backdrop, shown, windows listed, mapped, painted, page listening,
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

// Gives the overlay window the frozen frame to paint beneath its page, already shaded in the canvas
// the window lent when the grab filled it; false when it cannot.
bool paint_frozen_frame(core::App& app, std::shared_ptr<const CapturedImage> frame,
                        const std::optional<platform::ShadedCanvas>& shaded) {
  platform::WebviewShell* shell = app.platform.shell.get();
  platform::WindowBackdrop* backdrop = app.platform.backdrop.get();
  if (!shell || !backdrop || !shell->has_window(kCaptureLabel)) return false;
  if (shaded) return backdrop->set_shaded(kCaptureLabel, std::move(frame), *shaded).has_value();
  return backdrop->set(kCaptureLabel, std::move(frame), kSelectionShadeAlpha).has_value();
}

// The memory the overlay shows its next frozen frame from, of the monitor's size in physical pixels.
std::optional<platform::ShadedCanvas> lend_frozen_canvas(core::App& app, const OverlayTarget& target) {
  platform::WebviewShell* shell = app.platform.shell.get();
  platform::WindowBackdrop* backdrop = app.platform.backdrop.get();
  if (!shell || !backdrop || !shell->has_window(kCaptureLabel)) return std::nullopt;
  const auto physical = [&](double length) { return static_cast<std::uint32_t>(std::max(std::lround(length * target.scale), 1L)); };
  return backdrop->lend(kCaptureLabel, physical(target.width), physical(target.height), kSelectionShadeAlpha);
}

// The capture shortcut held the user's input from its press (the desktop's input waited, in order, for
// the program to hear of it): it goes on once the overlay takes it, or at once when no overlay will.
void let_shortcut_input_go(core::App& app) {
  (void)core::run_on_main(app, [&app] {
    if (app.platform.hotkeys) app.platform.hotkeys->release_held_input();
  });
}

// Whether the overlay is on the screen, where the input the shortcut held can reach it (or its grab).
bool overlay_on_screen(core::App& app) {
  platform::WebviewShell* shell = app.platform.shell.get();
  if (!shell) return true;
  const std::optional<platform::WindowState> state = shell->window_state(kCaptureLabel);
  return !state || state->on_screen;
}

void run_ended_work(const std::vector<CaptureEndedWork>& ended) {
  for (const CaptureEndedWork& work : ended) {
    if (work) work();
  }
}

// Waits until the capture's announcement reached the page; false when the page did not listen in
// time. A capture that ended meanwhile returns at once (true: nothing is left to report). Both the
// announcement and the end tell the capture's change signal.
bool wait_until_announced(core::App& app, std::uint64_t generation, const std::atomic<bool>& announced,
                          milliseconds limit) {
  return app.data.capture.capture_changes.wait_until(
      Clock::now() + limit, [&] { return announced.load() || !capture_is_current(app, generation); });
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

void mark_capture_ended(core::App& app) {
  app.data.capture.capture_generation.fetch_add(1);
  app.data.capture.capture_open.store(false);
  app.data.capture.capture_changes.notify();
}

void tell_capture_beginning(core::App& app) {
  // Copied out first: a listener may subscribe or unsubscribe.
  std::vector<CaptureBeginningListener> listeners;
  {
    auto beginning = app.data.capture.beginning_listeners.lock();
    for (const auto& entry : beginning->listeners) listeners.push_back(entry.second);
  }
  std::vector<CaptureBegunWait> waits;
  for (const CaptureBeginningListener& listener : listeners) waits.push_back(listener());
  for (const CaptureBegunWait& wait : waits) {
    if (wait) wait();
  }
}

std::vector<CaptureEndedWork> tell_capture_ending(core::App& app) {
  // Copied out first: a listener may subscribe or unsubscribe.
  std::vector<CaptureEndingListener> listeners;
  {
    auto ending = app.data.capture.ending_listeners.lock();
    for (const auto& entry : ending->listeners) listeners.push_back(entry.second);
  }
  std::vector<CaptureEndedWork> ended;
  for (const CaptureEndingListener& listener : listeners) ended.push_back(listener());
  return ended;
}

// ---- trigger and worker ----

void trigger_capture(CaptureHost& host) {
  core::App& app = host.app;
  if (app.data.capture.capture_open.exchange(true)) {
    app.data.capture.capture_open.store(false);
    core::write_ops_event("cancel", core::OpsFields().text("reason", "shortcut"));
    let_shortcut_input_go(app);
    end_capture_session(host, false);
    return;
  }
  const std::uint64_t generation = app.data.capture.capture_generation.fetch_add(1) + 1;
  log_capture_step("shortcut", generation);
  // From the shortcut on, every press, drag and key of the user's waits for the capture in the overlay,
  // in order, those that come before the overlay is over the monitor too: a hand is quicker than the
  // window manager. The page's first word about the capture lets them go (`tell_held`); every end of a
  // capture makes the overlay anew, which drops what it still held.
  if (platform::WebviewShell* shell = app.platform.shell.get(); shell && shell->has_window(kCaptureLabel)) {
    (void)shell->hold_input(kCaptureLabel, true);
  }
  auto started = host.start_worker([&host, generation] { run_capture_worker(host, generation); });
  // A hand may press within tens of milliseconds of the shortcut, before the screen is read: the watches
  // that show its drag early start now, on a thread of their own, which neither the screen's read nor
  // the page's word of the capture waits for (on a loaded machine they can take half a second).
  if (started) (void)start_capture_thread([&app, generation] { follow_early_drag(app, generation); });
  if (!started) {
    // Left set, the flag would turn every later press of the shortcut into a cancel.
    mark_capture_ended(app);
    let_shortcut_input_go(app);
    show_notice(app, window_error_notice(started.error()));
  }
}

PrepareResult prepare_capture_overlay(core::App& app, std::uint64_t generation) {
  if (!capture_is_current(app, generation)) return {};
  hide_notice(app);
  // The long-edit window, closed by the capture's start, no longer holds the session.
  app.data.capture.handed_over.store(false);
  const std::optional<OverlayTarget> target = app.capture->cursor_monitor_geometry();
  app.data.capture.overlay_target.set(target);
  if (!target) return {PrepareResult::Kind::NoMonitor, target, std::nullopt};
  return {PrepareResult::Kind::Monitor, target, lend_frozen_canvas(app, *target)};
}

namespace {

bool page_hears_now(const OverlayPage& page) { return page.listening && page.frame_on_its_way == 0; }

// The user's input goes on to the page once the page has taken in the capture it came for. Told is
// not enough: the web view hands input to the page on a queue of its own, which a script the host ran
// earlier does not hold back, and a press that overtook "capture-began" would be wiped by it.
void let_input_go_when_heard(core::App& app) {
  const OverlayPage& page = app.data.capture.overlay_page;
  if (!page_hears_now(page) || !page.held.empty()) return;
  if (page.heard_capture != app.data.capture.capture_generation.load()) return;
  if (platform::WebviewShell* shell = app.platform.shell.get(); shell && shell->has_window(kCaptureLabel)) {
    // The keys that follow go where the keyboard focus is. The overlay took it as it was shown, but on
    // a busy desktop it was seen with the window beneath instead: it takes it again before they go on.
    (void)shell->give_keyboard_focus(kCaptureLabel);
    (void)shell->hold_input(kCaptureLabel, false);
  }
}

// Tells the page what was held for it, once it can hear it.
void tell_held(core::App& app) {
  OverlayPage& page = app.data.capture.overlay_page;
  if (!page_hears_now(page)) return;
  for (auto& tell : std::exchange(page.held, {})) tell();
  let_input_go_when_heard(app);
}

// The input waits for the page's word that it took the capture in (`capture_heard`), a while at most:
// a page that never answers must not keep the overlay deaf to the keys that close it.
void await_capture_heard(core::App& app, std::uint64_t generation) {
  (void)app.platform.main_loop->post_after(kHeardWait, [&app, generation] {
    if (!capture_is_current(app, generation) || app.data.capture.overlay_page.heard_capture == generation) return;
    core::write_ops_event("overlay-page", core::OpsFields().text("action", "unheard"));
    page_heard_capture(app, generation);
  });
}

}  // namespace

void tell_overlay_page(core::App& app, std::function<void()> tell) {
  OverlayPage& page = app.data.capture.overlay_page;
  if (page_hears_now(page)) return tell();
  // A page still loading would miss the event and with it the capture; and the user's first press,
  // drag or key, which the window holds until the page has heard of the capture.
  if (page.held.empty()) {
    if (!page.listening) core::write_ops_event("overlay-page", core::OpsFields().text("action", "awaited"));
    if (platform::WebviewShell* shell = app.platform.shell.get(); shell && shell->has_window(kCaptureLabel)) {
      (void)shell->hold_input(kCaptureLabel, true);
    }
  }
  page.held.push_back(std::move(tell));
}

void page_heard_capture(core::App& app, std::uint64_t generation) {
  if (!capture_is_current(app, generation)) return;
  app.data.capture.overlay_page.heard_capture = generation;
  let_input_go_when_heard(app);
}

void overlay_mapped(core::App& app) {
  if (std::exchange(app.data.capture.overlay_page.input_awaits_map, 0) == 0) return;
  // The focus could not go to a window that was not on the screen.
  if (platform::WebviewShell* shell = app.platform.shell.get(); shell && shell->has_window(kCaptureLabel)) {
    (void)shell->give_keyboard_focus(kCaptureLabel);
  }
  let_shortcut_input_go(app);
}

void overlay_page_listens(core::App& app) {
  app.data.capture.overlay_page.listening = true;
  core::write_ops_event("overlay-page", core::OpsFields().text("action", "listening"));
  tell_held(app);
}

void frozen_frame_on_screen(core::App& app, std::uint64_t generation) {
  // A parked overlay's page is loaded already. One that is not (a capture that came before the overlay
  // was first parked) starts its web process now rather than with the capture: starting it takes the
  // processor from the display server and the compositor while they put the frozen frame on the screen.
  load_overlay_page(app);
  OverlayPage& page = app.data.capture.overlay_page;
  // A later capture's frame, or a window made anew since, waits for a word of its own.
  if (page.frame_on_its_way != generation) return;
  page.frame_on_its_way = 0;
  log_capture_step("on-screen", generation);
  tell_held(app);
}

namespace {

// Made with its first use, in the capture's own library: the managed state only names it.
std::shared_ptr<EarlyDrag> early_drag_of(core::App& app) {
  auto held = app.data.capture.early_drag.lock();
  if (!*held) *held = std::make_shared<EarlyDrag>();
  return *held;
}

}  // namespace

void follow_early_drag(core::App& app, std::uint64_t generation) {
  platform::Input* input = app.platform.input.get();
  platform::PointerMotion* motion = app.platform.pointer_motion.get();
  if (!input || !motion) return;
  Status began = early_drag_of(app)->begin(
      *input, *motion,
      [&app, generation](DesktopRect drag) {
        (void)core::run_on_main(app, [&app, generation, drag] { show_early_drag(app, generation, drag); });
      },
      [&app, generation] { return capture_is_current(app, generation); });
  // Without it the selection shows once the page follows, as it would anyway.
  if (!began) {
    core::write_ops_event("early-drag", core::OpsFields().text("action", "unwatched").text("reason", began.error()));
  }
}

void show_early_drag(core::App& app, std::uint64_t generation, DesktopRect drag) {
  CaptureState& capture = app.data.capture;
  if (!capture_is_current(app, generation) || capture.page_follows_selection == generation) return;
  // A drag begun before the screen was read shows once the frozen frame is there (a new picture
  // starts shaded all over); the install shows the latest rectangle then.
  if (capture.frame_installed != generation) return;
  const DesktopRect window = overlay_rect(capture.overlay_target.get(), capture.overlay_span.get());
  platform::WebviewShell* shell = app.platform.shell.get();
  platform::WindowBackdrop* backdrop = app.platform.backdrop.get();
  if (!shell || !backdrop || !shell->has_window(kCaptureLabel)) return;
  const WindowRect clear{drag.x - window.x, drag.y - window.y, drag.width, drag.height};
  (void)backdrop->set_clear(kCaptureLabel, clear);
  if (std::exchange(capture.early_drag_shown, generation) != generation) {
    core::write_ops_event("early-drag", core::OpsFields().text("action", "shown"));
  }
}

void page_follows_selection(core::App& app, std::uint64_t generation) {
  app.data.capture.page_follows_selection = generation;
  early_drag_of(app)->end();
}

void announce_capture(core::App& app, std::uint64_t generation, std::function<void()> announced) {
  tell_overlay_page(app, [&app, generation, announced = std::move(announced)] {
    if (!capture_is_current(app, generation)) return;
    if (!app.platform.shell || !app.platform.shell->has_window(kCaptureLabel)) return;
    if (emit_number_to_window(app, kCaptureLabel, core::events::kCaptureBegan, generation)) {
      await_capture_heard(app, generation);
    }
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
  // The overlay is made at start and anew after each capture; one torn down since is made here,
  // off-screen until it shows the frame.
  if (app.platform.shell && !app.platform.shell->has_window(kCaptureLabel)) {
    show_capture_window(app, target, OverlayMode::OffScreen);
  }
  const bool painted_natively = paint_frozen_frame(app, grab.image, grab.shaded);
  log_capture_step(painted_natively ? "backdrop" : "no-backdrop", generation);
  show_capture_window(app, target, painted_natively ? OverlayMode::Reveal : OverlayMode::OffScreen);
  log_capture_step("shown", generation);
  // Asked over the monitor now, the overlay holds the user's input itself until its page hears of the
  // capture (a window made just now, the last one having been torn down, as well): while it is not in
  // place yet it grabs the pointer, which the server allows although the shortcut froze it, and the
  // input the shortcut held comes to that grab. Keys go where the keyboard focus is once the
  // shortcut's keys are let go: the overlay has it before the input goes on.
  if (app.platform.shell) {
    (void)app.platform.shell->hold_input(kCaptureLabel, true);
    (void)app.platform.shell->give_keyboard_focus(kCaptureLabel);
  }
  // An overlay shown just now (one made anew since the last capture and not on the screen yet) can
  // neither grab the input nor be where it comes until the window manager has mapped it: input let go
  // before that reaches the window beneath. It goes on at the map then, within the shortcut's own limit.
  if (overlay_on_screen(app)) {
    let_shortcut_input_go(app);
  } else {
    app.data.capture.overlay_page.input_awaits_map = generation;
    log_capture_step("awaits-map", generation);
  }
  if (app.platform.shell && app.platform.backdrop) {
    app.data.capture.overlay_page.frame_on_its_way = generation;
    app.platform.backdrop->after_on_screen(kCaptureLabel, [&app, generation] { frozen_frame_on_screen(app, generation); });
  }
  {
    auto session = app.data.capture.session.lock();
    CaptureSession& fresh = session->emplace();
    fresh.frame_size = {grab.image->width, grab.image->height};
    fresh.monitor_rect = {grab.origin_x, grab.origin_y, grab.width, grab.height};
    fresh.image = std::move(grab.image);
    fresh.targets = std::move(grab.targets);
  }
  app.data.capture.frame_installed = generation;
  if (const std::optional<DesktopRect> drag = early_drag_of(app)->latest()) show_early_drag(app, generation, *drag);
}

void install_snap_targets(core::App& app, std::vector<WindowTarget> targets, std::uint64_t generation) {
  if (!capture_is_current(app, generation)) return;
  {
    auto session = app.data.capture.session.lock();
    if (!*session) return;
    (*session)->targets = std::move(targets);
  }
  // After "capture-began": a page that did not listen yet hears both, in order, when it does; the
  // frozen frame is on the screen meanwhile. The page asks for the picture and the snap targets once
  // it hears this, so both are in place by now.
  tell_overlay_page(app, [&app, generation] {
    if (!capture_is_current(app, generation)) return;
    if (!app.platform.shell || !app.platform.shell->has_window(kCaptureLabel)) return;
    (void)emit_number_to_window(app, kCaptureLabel, core::events::kPreviewReady, generation);
  });
}

void run_capture_worker(CaptureHost& host, std::uint64_t generation) {
  core::App& app = host.app;
  // A capture that ends before its overlay went over the monitor (a failed grab, a main thread that
  // did not answer) lets the input the shortcut held go as it ends; one that went on the screen let it
  // go then, and letting go again changes nothing. A later capture's hold is left alone, and so is one
  // that waits for the overlay to be mapped (the map lets it go).
  struct LetGoAtEnd {
    core::App& app;
    std::uint64_t generation;
    ~LetGoAtEnd() {
      (void)core::run_on_main(app, [&app = app, generation = generation] {
        const bool later_capture = app.data.capture.capture_open.load() && !capture_is_current(app, generation);
        const bool awaits_map = app.data.capture.overlay_page.input_awaits_map == generation;
        if (!later_capture && !awaits_map && app.platform.hotkeys) app.platform.hotkeys->release_held_input();
      });
    }
  } let_go_at_end{app, generation};
  // What the last capture left winds down, and no mode's window is half drawn when the screen is read.
  tell_capture_beginning(app);

  auto prepared = core::run_on_main_and_wait(app, [&app, generation] { return prepare_capture_overlay(app, generation); });
  if (!prepared) {
    show_if_current(app, generation, window_error_notice(prepared.error()));
    return;
  }
  if (prepared->kind == PrepareResult::Kind::Stale || !capture_is_current(app, generation)) return;

  // As soon as the screen has been read, and not before (a window growing to the monitor's size shows
  // unpainted pixels for a while, which the grab would take in): the frozen, shaded frame goes on the
  // screen, and the page hears of the capture once it is there. The picture check and the window list
  // come after, while the user already sees the frame; the page hears that the picture is ready once
  // the snap targets are in. A page that does not listen yet (a fresh overlay still loading) is told
  // when it does.
  auto taken = std::make_shared<std::promise<void>>();
  std::future<void> taken_reply = taken->get_future();
  auto announced = std::make_shared<std::atomic<bool>>(false);
  Status posted = fail("the screen was not read");
  const auto show_frame = [&](const GrabResult& picture) {
    log_capture_step("grabbed", generation);
    // Posted, not awaited: the worker needs nothing back, and a main thread that takes long over a
    // large frame (seconds on a loaded machine at 4K) would otherwise end a capture that is about to
    // show, while the install still ran and left its session behind the closed capture. The install
    // checks that its capture is still current when it runs.
    posted = core::run_on_main(app, [&app, frame = std::make_shared<GrabResult>(picture), generation] {
      install_captured_frame(app, std::move(*frame), generation);
    });
    if (!posted) return;
    // After the install, which holds what the page is told until the frame is on the screen.
    posted = app.platform.main_loop->post([&app, generation, taken, announced] {
      announce_capture(app, generation, [&app, announced] {
        announced->store(true);
        app.data.capture.capture_changes.notify();
      });
      taken->set_value();
    });
    // The picture check and the window list that follow keep a processor and the X server busy for
    // tens of milliseconds at 4K, just when the server and the compositor draw the frame: they wait
    // until the frame is installed (the window shell returns once the screen shows it), a short while
    // at most. Only the snap targets come later, which the page asks for after its own first frame.
    if (posted) (void)taken_reply.wait_for(kFrameBeforeChecks);
  };
  log_capture_step("prepared", generation);
  auto grab = host.grabber.grab_screen(prepared->target, host.list_windows, show_frame,
                                       prepared->canvas ? &*prepared->canvas : nullptr);
  taken.reset();  // only the posted work may answer now
  if (!grab) {
    show_if_current(app, generation, report_capture_failure(grab.error()));
    return;
  }
  if (!posted) {
    show_if_current(app, generation, window_error_notice(posted.error()));
    return;
  }
  log_capture_step("listed", generation);
  Status listed = core::run_on_main(app, [&app, targets = std::move(grab->targets), generation]() mutable {
    install_snap_targets(app, std::move(targets), generation);
  });
  if (!listed) {
    show_if_current(app, generation, window_error_notice(listed.error()));
    return;
  }
  if (!core::recv_timeout(taken_reply, kAnnounceWait)) {
    show_if_current(app, generation, Notice{"error", "i18n:notice.error.window"});
    return;
  }
  if (!capture_is_current(app, generation)) return;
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
  std::vector<CaptureEndedWork> ended = tell_capture_ending(app);
  (void)core::run_on_main(app, [&host, keep_clipboard] { close_capture(host, keep_clipboard); });
  (void)start_capture_thread([&app, ended = std::move(ended)] {
    run_ended_work(ended);
    // The capture's frames are gone by now (or go on the main thread in a moment, straight back to the
    // system); what they left inside the heaps is returned here, off the main thread.
    if (app.platform.release_free_memory) app.platform.release_free_memory();
    core::write_ops_event("close-cleanup", core::OpsFields());
  });
}

void close_capture(CaptureHost& host, bool keep_clipboard) {
  core::App& app = host.app;
  mark_capture_ended(app);
  early_drag_of(app)->end();
  app.data.capture.overlay_span.set(std::nullopt);
  host.grabber.clear_region_cache();
  std::optional<CaptureSession> session = std::exchange(*app.data.capture.session.lock(), std::nullopt);
  // The put-back reads and writes the clipboard, which may wait on other programs: no lock is held.
  if (!keep_clipboard && session) put_back_clipboard(app, *session);
  if (session) release_clip_file(*session, app.platform.clipboard.get());
  session.reset();
  (void)core::run_on_main(app, [&app] { renew_capture_window(app); });
  core::write_ops_event("close-done", core::OpsFields());
}

void start_capture_tear_down(CaptureHost& host) {
  core::App& app = host.app;
  auto started = start_capture_thread([&host, &app] {
    run_ended_work(tell_capture_ending(app));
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
