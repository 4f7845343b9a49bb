// A capture from the shortcut to the close, on the in-memory desktop: the worker's steps, the commands
// the overlay page calls, and the put-back of the earlier clipboard.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/file_io.h"
#include "picture/png_encode.h"
#include "picture/crop.h"
#include "capture_fixture.h"
#include "support/canvas_over.h"

namespace tovenix::capture {
namespace {

using platform::ClipboardContent;
using platform::fake::FakeDesktop;

using test::canvas_over;

class CaptureSessionTest : public CaptureFixture {};

TEST_F(CaptureSessionTest, ShortcutInstallsTheFrameAndThePageRevealsTheOverlay) {
  open_capture();
  {
    auto session = app_.data.capture.session.lock();
    EXPECT_EQ((*session)->image->width, 200u);
    EXPECT_EQ((*session)->image->pixels, desktop_.display->pixels(1));
    EXPECT_FALSE((*session)->clipboard_seq);
  }
  const std::string generation = std::to_string(app_.data.capture.capture_generation.load());
  EXPECT_EQ(events("capture-began"), std::vector<std::string>{generation});
  EXPECT_EQ(events("preview-ready"), std::vector<std::string>{generation});

  // The window paints the frozen, shaded frame itself, so it is over the monitor at once.
  auto state = desktop_.shell->window_state("capture");
  ASSERT_TRUE(state);
  EXPECT_EQ(std::tuple(state->x, state->y, state->width, state->height), std::tuple(0, 0, 200, 100));
  EXPECT_TRUE(state->visible && state->keep_above && state->transparent && state->skip_taskbar && !state->decorations);
  const auto backdrop = desktop_.backdrop->state("capture");
  ASSERT_TRUE(backdrop);
  EXPECT_EQ(std::tuple(backdrop->width, backdrop->height), std::tuple(200, 100));

  EXPECT_EQ(call("reveal_overlay", R"({"generation":0})").body, "null");  // stale: ignored
  EXPECT_TRUE(log_.lines_with(R"("event":"reveal")").empty());
  EXPECT_EQ(call("reveal_overlay", "{\"generation\":" + generation + "}").body, "null");
  EXPECT_EQ(log_.lines_with(R"("event":"reveal","x":0.0,"y":0.0,"width":200.0,"height":100.0)").size(), 1u);
  EXPECT_TRUE(desktop_.shell->window_state("capture")->focused);

  auto preview = call("preview_rgba");
  ASSERT_EQ(preview.kind, platform::CommandReply::Kind::Bytes);
  ASSERT_EQ(preview.body.size(), 8u + 200 * 100 * 4);
  EXPECT_EQ(preview.body.substr(0, 8), std::string("\xC8\0\0\0\x64\0\0\0", 8));
}

TEST_F(CaptureSessionTest, SecondPressEndsTheCaptureInsteadOfStartingOne) {
  open_capture();
  const auto generation = app_.data.capture.capture_generation.load();
  trigger_capture(host_);
  EXPECT_FALSE(app_.data.capture.capture_open.load());
  EXPECT_FALSE(has_session());
  EXPECT_GT(app_.data.capture.capture_generation.load(), generation);
  EXPECT_EQ(log_.lines_with(R"("event":"cancel","reason":"shortcut")").size(), 1u);
  // The overlay waits off-screen, without the last picture and without the keyboard.
  ASSERT_TRUE(pump_until([&] { return desktop_.shell->window_state("capture")->x == kOffScreen; }));
  EXPECT_FALSE(desktop_.backdrop->state("capture"));
  EXPECT_FALSE(desktop_.shell->window_state("capture")->focused);
  // Shown, so the next capture is quick, but invisible: without a compositor a parked window's pixels
  // would stay on the screen.
  EXPECT_TRUE(desktop_.shell->window_state("capture")->visible);
  EXPECT_TRUE(desktop_.shell->window_state("capture")->invisible);
}

// Window managers keep "off-screen" windows on the screen, and a window growing to the monitor's size
// shows unpainted pixels for a while: nothing of the overlay changes until the screen has been read.
TEST_F(CaptureSessionTest, TheOverlayChangesOnlyOnceTheScreenIsRead) {
  show_capture_window(app_, std::nullopt, OverlayMode::PlaceHidden);
  desktop_.main_loop->advance(std::chrono::seconds(1));  // past the warm-up
  const auto parked = desktop_.shell->window_state("capture");
  ASSERT_EQ(std::tuple(parked->width, parked->height, parked->visible, parked->invisible),
            std::tuple(1, 1, true, true));

  desktop_.display->withhold_frames(true);
  trigger_capture(host_);
  pump_for(std::chrono::milliseconds(100));  // the worker waits for a frame meanwhile
  EXPECT_TRUE(events("capture-began").empty());
  const auto waiting = desktop_.shell->window_state("capture");
  EXPECT_EQ(std::tuple(waiting->x, waiting->y, waiting->width, waiting->height, waiting->visible, waiting->invisible),
            std::tuple(parked->x, parked->y, 1, 1, true, true));

  desktop_.display->withhold_frames(false);
  ASSERT_TRUE(pump_until([&] { return has_session(); }));
  EXPECT_EQ(events("capture-began").size(), 1u);
  const auto revealed = desktop_.shell->window_state("capture");
  EXPECT_EQ(std::tuple(revealed->x, revealed->y, revealed->width, revealed->height), std::tuple(0, 0, 200, 100));
  EXPECT_FALSE(revealed->invisible);
}

TEST_F(CaptureSessionTest, CommitPutsTheRegionOnTheClipboardPixelForPixel) {
  commit(20, 10, 50, 40);
  EXPECT_EQ(clipboard_picture(), screen_region(20, 10, 50, 40));
  auto session = app_.data.capture.session.lock();
  EXPECT_EQ((*session)->clipboard_seq, desktop_.clipboard->sequence_number());
  EXPECT_TRUE((*session)->last_png);
  EXPECT_EQ((*session)->selection_rect.x, 20);
  EXPECT_EQ(log_.lines_with(R"("event":"commit")").size(), 1u);
}

TEST_F(CaptureSessionTest, CommitMapsStageUnitsToEveryTouchedPixelAndHappensOncePerSession) {
  desktop_.display->remove_monitors();
  desktop_.display->add_monitor({2, 0, 0, 2000, 1000, 96}, {}, true);
  open_capture();
  EXPECT_EQ(call("commit_selection",
                 R"({"x":10.2,"y":5,"width":20.1,"height":10,"stageWidth":1000,"stageHeight":500})")
                .body,
            "null");
  EXPECT_EQ(app_.data.capture.session.lock()->value().selection_rect.x, 20);
  EXPECT_EQ(app_.data.capture.session.lock()->value().selection_rect.width, 41);
  EXPECT_EQ(call("commit_selection", R"({"x":0,"y":0,"width":500,"height":400,"stageWidth":1000,"stageHeight":500})")
                .body,
            "null");
  EXPECT_EQ(app_.data.capture.session.lock()->value().selection_rect.width, 41);
}

TEST_F(CaptureSessionTest, CommitAndPreviewErrors) {
  struct Case {
    std::string args;
    std::string error;
  } cases[] = {
      {R"({"x":0,"y":0,"width":50,"height":50,"stageWidth":0,"stageHeight":100})", "The screen size is not ready."},
      {R"({"x":0,"y":0,"width":0.2,"height":50,"stageWidth":200,"stageHeight":100})", "Drag a larger area."},
  };
  EXPECT_EQ(call("commit_selection", cases[0].args).body, "Nothing is captured yet.");
  EXPECT_EQ(call("preview_rgba").body, "Nothing is captured yet.");
  EXPECT_EQ(call("loupe_pixels", R"({"x":0,"y":0})").body, "Nothing is captured yet.");
  open_capture();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    auto reply = call("commit_selection", c.args);
    EXPECT_EQ(reply.kind, platform::CommandReply::Kind::Error);
    EXPECT_EQ(reply.body, c.error);
  }
}

// The capture's clip file stays only while the clipboard still lists it: after a kept copy.
TEST_F(CaptureSessionTest, CancelPutsTheEarlierTextBackUnlessKeptOrChanged) {
  struct Case {
    const char* name;
    std::string cancel_args;
    bool other_program_writes;
    bool text_back;
  } cases[] = {
      {"plain cancel", R"({"keepClipboard":false})", false, true},
      {"after a copy", R"({"keepClipboard":true})", false, false},
      {"someone else wrote", R"({"keepClipboard":false})", true, false},
      {"someone else wrote before a kept end", R"({"keepClipboard":true})", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desktop_.clipboard->put_from_other_program(ClipboardContent{.text = "earlier"});
    commit(0, 0, 30, 30);
    const std::vector<std::filesystem::path> listed = desktop_.clipboard->content().files;
    ASSERT_EQ(listed.size(), 1u);
    if (c.other_program_writes) desktop_.clipboard->put_from_other_program(ClipboardContent{.text = "later"});
    EXPECT_EQ(call("cancel_capture", c.cancel_args).body, "null");
    EXPECT_FALSE(has_session());
    const ClipboardContent now = desktop_.clipboard->content();
    EXPECT_EQ(now.text == std::optional<std::string>("earlier"), c.text_back);
    const bool copy_stays = !c.text_back && !c.other_program_writes;
    if (copy_stays) {
      EXPECT_TRUE(clipboard_picture());
    }
    EXPECT_EQ(std::filesystem::exists(listed.front()), copy_stays);
  }
  EXPECT_EQ(log_.lines_with(R"("event":"clipboard-kept")").size(), 1u);
}

TEST_F(CaptureSessionTest, EveryEndIsToldToTheModesWhileTheSessionIsThereAndTheirWorkRunsAfter) {
  std::mutex mutex;
  std::vector<std::string> heard;
  const auto hear = [&](std::string what) {
    std::lock_guard lock(mutex);
    heard.push_back(std::move(what));
  };
  const auto heard_now = [&] {
    std::lock_guard lock(mutex);
    return heard;
  };
  (void)subscribe_capture_ending(app_, [&]() -> CaptureEndedWork {
    hear(has_session() ? "first, session open" : "first, session gone");
    return [&] { hear("first's work"); };
  });
  const std::uint64_t gone = subscribe_capture_ending(app_, [&]() -> CaptureEndedWork {
    hear("unsubscribed");
    return {};
  });
  (void)subscribe_capture_ending(app_, [&]() -> CaptureEndedWork {
    hear("second");
    return {};  // nothing left for the clean-up thread
  });
  unsubscribe_capture_ending(app_, gone);

  struct Case {
    const char* name;
    std::function<void()> end;
  } cases[] = {
      {"cancel", [&] { call("cancel_capture", "{}"); }},
      {"second shortcut", [&] { trigger_capture(host_); }},
      {"failed render",
       [&] {
         const std::string args = "{\"generation\":" + std::to_string(app_.data.capture.capture_generation.load()) +
                                  R"(,"phase":"render","kind":"TypeError"})";
         ASSERT_EQ(call("capture_render_failed", args).body, "true");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lock(mutex);
      heard.clear();
    }
    open_capture();
    EXPECT_TRUE(heard_now().empty());  // a capture that starts tells nobody
    c.end();
    ASSERT_TRUE(pump_until([&] { return heard_now().size() == 3 && !has_session(); }));
    EXPECT_EQ(heard_now(), (std::vector<std::string>{"first, session open", "second", "first's work"}));
  }
}

// Each mode stops what an earlier capture left before the screen is read, and waits for it only once
// every mode has stopped.
TEST_F(CaptureSessionTest, EveryStartIsToldToTheModesBeforeTheScreenIsReadAndTheirWaitsRunAfter) {
  std::mutex mutex;
  std::vector<std::string> heard;
  const auto hear = [&](std::string what) {
    std::lock_guard lock(mutex);
    heard.push_back(std::move(what) + (has_session() ? ", frame installed" : ""));
  };
  (void)subscribe_capture_beginning(app_, [&]() -> CaptureBegunWait {
    hear("first");
    return [&] { hear("first's wait"); };
  });
  const std::uint64_t gone = subscribe_capture_beginning(app_, [&]() -> CaptureBegunWait {
    hear("unsubscribed");
    return {};
  });
  (void)subscribe_capture_beginning(app_, [&]() -> CaptureBegunWait {
    hear("second");
    return [&] { hear("second's wait"); };
  });
  unsubscribe_capture_beginning(app_, gone);
  for (int capture = 0; capture < 2; ++capture) {
    {
      std::lock_guard lock(mutex);
      heard.clear();
    }
    open_capture();
    {
      std::lock_guard lock(mutex);
      EXPECT_EQ(heard, (std::vector<std::string>{"first", "second", "first's wait", "second's wait"}));
    }
    call("cancel_capture", "{}");
    ASSERT_TRUE(pump_until([&] { return !has_session(); }));
  }
}

TEST_F(CaptureSessionTest, ClosingWithoutAWriteOrWithNothingEarlierLeavesTheClipboard) {
  open_capture();
  desktop_.clipboard->put_from_other_program(ClipboardContent{.text = "untouched"});
  call("cancel_capture", "{}");
  EXPECT_EQ(desktop_.clipboard->content().text, "untouched");

  desktop_.clipboard->put_from_other_program(ClipboardContent{});
  commit(0, 0, 30, 30);
  call("cancel_capture", "{}");
  EXPECT_TRUE(clipboard_picture());  // nothing to put back: the copy stays
  EXPECT_TRUE(log_.lines_with("clipboard-kept").empty());
}

TEST_F(CaptureSessionTest, EarlierPictureAndFileListComeBack) {
  const CapturedImage picture = testing::noise_image(3, 2, 5, true);
  auto png = picture::encode_png(picture);
  ASSERT_TRUE(png);
  const ClipboardContent image_content{.png = std::string(png->begin(), png->end())};
  const ClipboardContent files_content{.files = {temp_.path() / "a.txt"}};
  for (const ClipboardContent& earlier : {image_content, files_content}) {
    desktop_.clipboard->put_from_other_program(earlier);
    commit(0, 0, 30, 30);
    call("cancel_capture", "{}");
    EXPECT_EQ(desktop_.clipboard->content(), earlier);
  }
}

TEST_F(CaptureSessionTest, FailedGrabsBecomeNoticesAndCloseTheCapture) {
  desktop_.display->set_secure_desktop(true);
  trigger_capture(host_);
  ASSERT_TRUE(pump_until([&] { return app_.data.capture.notice.get().has_value(); }));
  EXPECT_EQ(app_.data.capture.notice.get()->kind, "secure");
  EXPECT_FALSE(app_.data.capture.capture_open.load());
  EXPECT_FALSE(has_session());
  EXPECT_EQ(log_.lines_with(R"("event":"capture-failed","kind":"secure")").size(), 1u);
}

// Every grab failure as its notice and its log line (whose message and detail the log writes as kinds);
// the texts of permission and allowed failures are dropped, a reason's detail goes to the log only.
TEST(ReportCaptureFailure, TurnsEachFailureIntoItsNoticeAndLogLine) {
  const struct {
    const char* name;
    CaptureFailure failure;
    Notice notice;
    std::string log;
  } cases[] = {
      {"permission", PermissionFailure{}, {"permission", "i18n:notice.permission.body"},
       R"("kind":"permission","message":{"kind":"permission","desc":true}})"},
      {"allowed", AllowedFailure{}, {"allowed", "i18n:notice.allowed.body"},
       R"("kind":"allowed","message":{"kind":"other","desc":true}})"},
      {"reason with detail", ReasonFailure{"only 3 px", FailureReason::AreaTooSmall},
       {"error", "i18n:capture.failure.area-too-small"},
       R"("kind":"error","message":{"kind":"other","desc":true},"detail":{"kind":"other","desc":true}})"},
      {"reason busy", ReasonFailure{"", FailureReason::Busy}, {"error", "i18n:capture.failure.busy"},
       R"("message":{"kind":"busy","desc":true},"detail":""})"},
      {"reason no display", ReasonFailure{"x", FailureReason::NoDisplay}, {"error", "i18n:capture.failure.no-display"}, ""},
      {"reason unreadable", ReasonFailure{"x", FailureReason::FrameUnreadable},
       {"error", "i18n:capture.failure.frame-unreadable"}, ""},
      {"reason out of bounds", ReasonFailure{"x", FailureReason::OutOfBounds},
       {"error", "i18n:capture.failure.out-of-bounds"}, ""},
      {"reason unsupported", ReasonFailure{"x", FailureReason::Unsupported},
       {"error", "i18n:capture.failure.unsupported"}, ""},
      {"secure", SecureFailure{"locked"}, {"secure", "i18n:notice.secure.body#locked"},
       R"("kind":"secure","message":{"kind":"other","desc":true}})"},
      {"error", ErrorFailure{"  XGetImage failed "}, {"error", "i18n:notice.error.capture#XGetImage failed"},
       R"("kind":"error","message":{"kind":"invalid","desc":true}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LogCapture log;
    EXPECT_EQ(report_capture_failure(c.failure), c.notice);
    const auto lines = log.lines_with(R"("event":"capture-failed")");
    ASSERT_EQ(lines.size(), 1u);
    if (!c.log.empty()) {
      EXPECT_NE(lines[0].find(c.log), std::string::npos) << lines[0];
    }
  }
}

// The replies of the capture side's small queries, keys in their order.
TEST_F(CaptureSessionTest, SmallQueriesAnswerWithTheirRecords) {
  platform::CaptureCaps caps;
  caps.continuous_backend = "xshm";
  caps.capability = "x11";
  desktop_.display->set_caps(caps);
  desktop_.input->set_modifiers(platform::ModifierState{true, false, true});
  app_.data.core.shortcut_error.set(std::string("held by another program"));
  const struct {
    const char* command;
    std::string reply;
  } before[] = {
      {"app_info", R"({"shortcutLabel":"Alt+1","shortcutError":"held by another program"})"},
      {"capture_caps", R"({"excludes_overlay":false,"continuous_backend":"xshm","capability":"x11"})"},
      {"modifier_state", R"({"shift":true,"control":false,"alt":true,"known":true})"},
      {"capture_generation", "0"},
  };
  for (const auto& c : before) EXPECT_EQ(call(c.command).body, c.reply) << c.command;

  // No binding, no error, no keys the system can tell, one capture opened.
  app_.data.core.shortcuts.lock()->bindings[0] = std::nullopt;
  app_.data.core.shortcut_error.set(std::nullopt);
  desktop_.input->set_modifiers(std::nullopt);
  open_capture();
  desktop_.shell->set_pointer_held("capture", true);  // a click: a press and a release handed to the page
  desktop_.shell->set_pointer_held("capture", false);
  const struct {
    const char* command;
    std::string reply;
  } after[] = {
      {"app_info", R"({"shortcutLabel":"","shortcutError":null})"},
      {"modifier_state", R"({"shift":false,"control":false,"alt":false,"known":true})"},
      {"primary_button_changes", R"({"changes":2})"},
      {"capture_generation", std::to_string(app_.data.capture.capture_generation.load())},
  };
  for (const auto& c : after) EXPECT_EQ(call(c.command).body, c.reply) << c.command;
  EXPECT_NE(call("capture_generation").body, "0");
}

// While the main thread does not answer, the overlay cannot be prepared: after the 3 s wait the
// worker shows the window notice with the wait's error as its detail, and the capture ends.
TEST_F(CaptureSessionTest, AnOverlayThatCannotBePreparedBecomesTheWindowNotice) {
  trigger_capture(host_);
  std::this_thread::sleep_for(std::chrono::milliseconds(3300));  // the main loop is not pumped meanwhile
  ASSERT_TRUE(pump_until([&] { return app_.data.capture.notice.get().has_value(); }));
  EXPECT_EQ(*app_.data.capture.notice.get(), (Notice{"error", "i18n:notice.error.window#timed out waiting on channel"}));
  EXPECT_FALSE(app_.data.capture.capture_open.load());
  EXPECT_FALSE(has_session());
}

// The worker's other ways of failing: it cannot start (the system has no thread to give), or the main
// thread does not run the announcement posted after the screen was read. Each ends the capture with
// its notice, and the next press of the shortcut starts a capture.
TEST_F(CaptureSessionTest, AWorkerThatCannotStartEndsTheCaptureWithTheWindowNotice) {
  host_.start_worker = [](std::function<void()>) -> Status { return fail("Resource temporarily unavailable"); };
  trigger_capture(host_);
  ASSERT_TRUE(pump_until([&] { return app_.data.capture.notice.get().has_value(); }));
  EXPECT_EQ(*app_.data.capture.notice.get(),
            (Notice{"error", "i18n:notice.error.window#Resource temporarily unavailable"}));
  EXPECT_FALSE(app_.data.capture.capture_open.load());
  host_.start_worker = start_capture_thread;
  open_capture();  // a capture, not the cancel of one that never started
}

TEST_F(CaptureSessionTest, AnAnnouncementTheMainThreadNeverRunsBecomesTheWindowNotice) {
  desktop_.display->withhold_frames(true);  // the grab waits for its frame, so nothing is announced yet
  trigger_capture(host_);
  ASSERT_TRUE(pump_until([&] { return app_.data.capture.overlay_target.get().has_value(); }));  // prepared
  desktop_.display->withhold_frames(false);  // the screen is read and the announcement posted, unrun
  std::this_thread::sleep_for(std::chrono::milliseconds(3300));
  ASSERT_TRUE(pump_until([&] { return app_.data.capture.notice.get().has_value(); }));
  EXPECT_EQ(*app_.data.capture.notice.get(), (Notice{"error", "i18n:notice.error.window"}));
  EXPECT_FALSE(app_.data.capture.capture_open.load());
  EXPECT_FALSE(has_session());
  open_capture();
}

// A main thread that takes long over the frame (seconds on a loaded machine at 4K) delays the
// capture but does not end it: the frame is installed when the main thread gets to it, and no notice
// is shown meanwhile.
TEST_F(CaptureSessionTest, AFrameTheMainThreadInstallsLateStillOpensTheCapture) {
  show_capture_window(app_, std::nullopt, OverlayMode::PlaceHidden);  // as at start
  trigger_capture(host_);
  // One piece of work at a time until the page, loaded as the capture began, has heard of it; the
  // install the worker posts next is left waiting for longer than any wait of the worker's own.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (events("capture-began").empty() && std::chrono::steady_clock::now() < end) {
    page_says_it_listens();
    if (!desktop_.main_loop->pump_one()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(events("capture-began").empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(3300));
  ASSERT_TRUE(pump_until([&] { return !events("preview-ready").empty(); }));
  EXPECT_FALSE(app_.data.capture.notice.get().has_value());
  EXPECT_TRUE(app_.data.capture.capture_open.load());
  EXPECT_TRUE(has_session());
}

// The window list (and the picture check before it) waits while the frozen frame is on its way to the
// screen, which it would slow down: the list is taken once the frame is installed, also when the main
// thread gets to the install a while after the screen was read.
TEST_F(CaptureSessionTest, TheWindowListIsTakenOnceTheFrameIsInstalled) {
  show_capture_window(app_, std::nullopt, OverlayMode::PlaceHidden);
  std::atomic<int> listed = 0, listed_installed = 0;
  host_.list_windows = [&] {
    listed_installed = has_session() ? 1 : 0;
    ++listed;
    return std::vector<WindowCandidate>{};
  };
  trigger_capture(host_);
  ASSERT_TRUE(pump_until([&] { return app_.data.capture.overlay_target.get().has_value(); }));  // prepared
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the main thread runs nothing meanwhile
  ASSERT_TRUE(pump_until([&] { return !events("preview-ready").empty(); }));
  EXPECT_EQ(listed.load(), 1);
  EXPECT_EQ(listed_installed.load(), 1) << "listed before the frame was installed";
}

TEST_F(CaptureSessionTest, ACaptureCancelledDuringTheGrabInstallsNothing) {
  desktop_.display->withhold_frames(true);  // the grab waits for a first frame
  trigger_capture(host_);
  pump_for(std::chrono::milliseconds(50));
  call("cancel_capture", "{}");
  desktop_.display->withhold_frames(false);
  pump_for(std::chrono::milliseconds(1700));  // past the grab's own limit
  EXPECT_FALSE(has_session());
  EXPECT_TRUE(events("preview-ready").empty());
  EXPECT_FALSE(app_.data.capture.notice.get());
}

// The grab shades the frozen frame into the memory the overlay lent for it, as it reads the screen, and
// the overlay shows that memory as it is. A screen with nothing new since the last read gives the kept
// frame without reading, and the overlay then shades the frame itself.
TEST_F(CaptureSessionTest, TheFrozenFrameIsShadedByTheGrabIntoTheOverlaysMemory) {
  const auto shaded_screen = [&] {
    const std::vector<std::uint8_t> screen = desktop_.display->pixels(1);
    std::vector<std::uint8_t> words(screen.size());
    platform::shade_rgba_rows(screen.data(), 200, 0, 100, canvas_over(words.data(), 200 * 4, 200, 100, 0x38));
    return words;
  };
  show_capture_window(app_, std::nullopt, OverlayMode::PlaceHidden);  // the overlay made at start
  desktop_.main_loop->advance(std::chrono::seconds(1));
  open_capture();
  EXPECT_EQ(desktop_.backdrop->shaded("capture"), shaded_screen());
  call("cancel_capture", "{}");
  ASSERT_TRUE(pump_until([&] { return !app_.data.capture.capture_open.load() && desktop_.shell->has_window("capture"); }));
  pump_for(std::chrono::milliseconds(50));

  desktop_.display->set_pixels(1, platform::fake::FakeDisplay::pattern_pixels(200, 100, 9));
  open_capture();
  EXPECT_EQ(desktop_.backdrop->shaded("capture"), shaded_screen()) << "a window made anew lends its memory too";
  call("cancel_capture", "{}");
  ASSERT_TRUE(pump_until([&] { return !app_.data.capture.capture_open.load() && desktop_.shell->has_window("capture"); }));
  pump_for(std::chrono::milliseconds(50));

  open_capture();  // the screen as it was: nothing new to read
  EXPECT_FALSE(desktop_.backdrop->shaded("capture"));
  const auto state = desktop_.backdrop->state("capture");
  ASSERT_TRUE(state);
  EXPECT_EQ(std::tuple(state->width, state->height, state->shade_alpha),
            std::tuple(200, 100, std::uint8_t{0x38}));
  EXPECT_EQ(desktop_.backdrop->pixels("capture")->pixels, desktop_.display->pixels(1));
}

// A closed capture's overlay goes with its page (and the web process that composited it); a fresh one
// waits in its place, parked at once. Parked, the overlay loads its page, the one made at start as the
// renewed one, so a capture finds it listening: nothing the capture tells the page waits for it to load.
TEST_F(CaptureSessionTest, AParkedOverlayHasItsPageListeningBeforeTheNextCapture) {
  const auto awaited = [&] { return log_.lines_with(R"("event":"overlay-page","action":"awaited")").size(); };
  show_capture_window(app_, std::nullopt, OverlayMode::PlaceHidden);  // the overlay made at start
  EXPECT_FALSE(desktop_.shell->window_state("capture")->page_loaded) << "no page while warming up at full size";
  desktop_.main_loop->advance(std::chrono::seconds(1));
  EXPECT_TRUE(desktop_.shell->window_state("capture")->page_loaded);
  pump_for(std::chrono::milliseconds(50));  // the page says it listens
  ASSERT_TRUE(app_.data.capture.overlay_page.listening);
  open_capture();
  EXPECT_EQ(awaited(), 0u);
  const std::optional<std::uint64_t> used = desktop_.shell->native_handle("capture");
  ASSERT_TRUE(used);
  call("cancel_capture", "{}");
  ASSERT_TRUE(pump_until([&] {
    const auto now = desktop_.shell->native_handle("capture");
    return now && now != used && app_.data.capture.overlay_page.listening;
  }));
  const auto parked = desktop_.shell->window_state("capture");
  ASSERT_TRUE(parked);
  EXPECT_EQ(std::tuple(parked->width, parked->height, parked->visible, parked->invisible, desktop_.backdrop->state("capture").has_value(),
                       parked->page_loaded),
            std::tuple(1, 1, true, true, false, true));
  open_capture();
  EXPECT_EQ(events("capture-began").size(), 1u);  // the fresh page hears of the next capture
  EXPECT_EQ(awaited(), 0u);
}

// A hand is quicker than the window manager: from the shortcut on, before the screen is read and the
// overlay shown over the monitor, the overlay holds the user's presses, drags and keys for the page,
// which gets them once it has heard of the capture.
TEST_F(CaptureSessionTest, TheUsersInputWaitsForThePageFromTheShortcutOn) {
  show_capture_window(app_, std::nullopt, OverlayMode::PlaceHidden);  // the overlay made at start
  desktop_.main_loop->advance(std::chrono::seconds(1));
  pump_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(app_.data.capture.overlay_page.listening);
  trigger_capture(host_);
  const auto at_shortcut = desktop_.shell->window_state("capture");
  EXPECT_EQ(std::tuple(at_shortcut->invisible, at_shortcut->input_held), std::tuple(true, true))
      << "a press that comes before the overlay is over the monitor waits for the page";
  const std::string generation = std::to_string(app_.data.capture.capture_generation.load());
  ASSERT_TRUE(pump_until([&] {
    const std::vector<std::string> began = events("capture-began");
    return std::find(began.begin(), began.end(), generation) != began.end();
  }));
  EXPECT_FALSE(desktop_.shell->window_state("capture")->input_held);
}

// The web view hands the user's input to the page on a queue of its own, which the capture's events do
// not hold back: a press let go with "capture-began" could reach the page before it, and the capture's
// start would wipe the drag. The input waits for the page's word that it took the capture in; a word
// from another window or about another capture does not count, and a page that never answers keeps
// the overlay deaf a short while only.
TEST_F(CaptureSessionTest, TheUsersInputWaitsUntilThePageHasTakenTheCaptureIn) {
  page_answers_ = false;
  const auto told = [&](std::uint64_t generation) {
    const std::vector<std::string> began = events("capture-began");
    return std::find(began.begin(), began.end(), std::to_string(generation)) != began.end();
  };
  trigger_capture(host_);
  const std::uint64_t generation = app_.data.capture.capture_generation.load();
  const std::string number = std::to_string(generation);
  ASSERT_TRUE(pump_until([&] { return told(generation); }));
  EXPECT_TRUE(desktop_.shell->window_state("capture")->input_held);

  call("capture_heard", R"({"generation":)" + number + "}", "pin-1");
  call("capture_heard", R"({"generation":)" + std::to_string(generation - 1) + "}");
  EXPECT_TRUE(desktop_.shell->window_state("capture")->input_held);
  // The window beneath took the keyboard focus meanwhile: the keys that go on must reach the capture.
  platform::WindowOptions beneath;
  beneath.label = "beneath";
  ASSERT_TRUE(desktop_.shell->create_window(beneath));
  ASSERT_TRUE(desktop_.shell->focus("beneath"));
  ASSERT_FALSE(desktop_.shell->window_state("capture")->focused);
  call("capture_heard", R"({"generation":)" + number + "}");
  EXPECT_FALSE(desktop_.shell->window_state("capture")->input_held);
  EXPECT_TRUE(desktop_.shell->window_state("capture")->focused);

  call("cancel_capture", "{}");
  ASSERT_TRUE(pump_until([&] { return !app_.data.capture.capture_open.load() && app_.data.capture.overlay_page.listening; }));
  trigger_capture(host_);
  ASSERT_TRUE(pump_until([&] { return told(app_.data.capture.capture_generation.load()); }));
  desktop_.main_loop->advance(std::chrono::milliseconds(2900));
  pump_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(desktop_.shell->window_state("capture")->input_held);
  desktop_.main_loop->advance(std::chrono::milliseconds(200));
  pump_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(desktop_.shell->window_state("capture")->input_held) << "a page that never answers";
  EXPECT_EQ(log_.lines_with(R"("event":"overlay-page","action":"unheard")").size(), 1u);
}

// A drag begun before the overlay's page follows (it is still fetching and painting the picture) shows
// clear in the frozen frame at once, from the press to the pointer, either way round; the page's first
// word on the selection takes over for good, and another window's word or a past capture's does not.
TEST_F(CaptureSessionTest, ADragBeforeThePageFollowsShowsClearInTheFrozenFrameUntilThePageTakesOver) {
  desktop_.display->set_pointer(platform::ScreenPoint{30, 20});
  open_capture();
  const std::string generation = std::to_string(app_.data.capture.capture_generation.load());
  const auto clear = [&] { return desktop_.backdrop->state("capture")->clear; };
  ASSERT_TRUE(pump_until([&] { return desktop_.pointer_motion->watching() == 1; }));
  desktop_.input->play(platform::RawInput::LeftPress);
  desktop_.display->set_pointer(platform::ScreenPoint{130, 70});
  ASSERT_TRUE(pump_until([&] { return clear() == WindowRect{30, 20, 100, 50}; })) << "the drag shows clear";
  desktop_.display->set_pointer(platform::ScreenPoint{10, 5});
  ASSERT_TRUE(pump_until([&] { return clear() == WindowRect{10, 5, 20, 15}; })) << "back past the press";
  EXPECT_EQ(log_.lines_with(R"("event":"early-drag","action":"shown")").size(), 1u);

  const std::string page_region = R"(,"region":{"x":1,"y":2,"width":3,"height":4}})";
  call("show_selection_clear", R"({"generation":)" + generation + page_region, "pin-1");
  call("show_selection_clear", R"({"generation":0)" + page_region);
  EXPECT_EQ(clear(), (WindowRect{10, 5, 20, 15})) << "only the capture's own page takes over";
  call("show_selection_clear", R"({"generation":)" + generation + page_region);
  EXPECT_EQ(clear(), (WindowRect{1, 2, 3, 4}));
  EXPECT_EQ(desktop_.pointer_motion->watching(), 0u) << "the drag's watches ended";
  desktop_.display->set_pointer(platform::ScreenPoint{150, 90});
  pump_for(std::chrono::milliseconds(100));
  EXPECT_EQ(clear(), (WindowRect{1, 2, 3, 4})) << "the page's selection holds";
}

// A hand may press within tens of milliseconds of the shortcut, before the screen is read: the watches
// start with the shortcut, and the drag shows clear as soon as the frozen frame is there.
TEST_F(CaptureSessionTest, ADragBegunBeforeTheScreenIsReadShowsClearOnceTheFrameIsThere) {
  desktop_.display->set_pointer(platform::ScreenPoint{30, 20});
  // The monitor is looked up before the screen is read: the hand presses and drags meanwhile.
  services_.get_cursor_monitor_geometry = [this](core::App&) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!(desktop_.input->watching() && desktop_.pointer_motion->watching() == 1) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    desktop_.input->play(platform::RawInput::LeftPress);
    desktop_.display->set_pointer(platform::ScreenPoint{130, 70});
    return grabber_.get_cursor_monitor_geometry();
  };
  open_capture();
  EXPECT_TRUE(pump_until([&] { return desktop_.backdrop->state("capture")->clear == WindowRect{30, 20, 100, 50}; }))
      << "the drag begun before the screen was read does not show";
}

// Events reach only the listeners a page has set: a capture that comes while a fresh overlay's page is
// still loading shows its frozen frame at once, and its page hears of it, in order, once the page says
// it listens, and not before; a word from another window does not count.
TEST_F(CaptureSessionTest, ACaptureWaitsForAFreshOverlaysPageToListen) {
  open_capture();
  page_loads_ = false;
  call("cancel_capture", "{}");
  ASSERT_TRUE(pump_until([&] { return !app_.data.capture.overlay_page.listening; }));  // renewed

  const std::size_t awaited = log_.lines_with(R"("event":"overlay-page","action":"awaited")").size();
  trigger_capture(host_);
  ASSERT_TRUE(pump_until([&] { return has_session(); }));
  pump_for(std::chrono::milliseconds(100));
  EXPECT_EQ(call("overlay_page_ready", "{}", "pin-1").body, "null");
  pump_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(events("capture-began").empty());
  EXPECT_TRUE(events("preview-ready").empty());
  EXPECT_TRUE(app_.data.capture.capture_open.load());
  EXPECT_EQ(log_.lines_with(R"("event":"overlay-page","action":"awaited")").size(), awaited + 1);
  const auto frozen = desktop_.shell->window_state("capture");
  EXPECT_EQ(std::tuple(frozen->x, frozen->visible, frozen->invisible, desktop_.backdrop->state("capture").has_value(), frozen->input_held),
            std::tuple(0, true, false, true, true))
      << "the user's input waits for the page with the capture's events";

  page_says_it_listens();
  EXPECT_TRUE(desktop_.shell->window_state("capture")->input_held) << "until the page has taken the capture in";
  page_takes_in_captures();
  EXPECT_FALSE(desktop_.shell->window_state("capture")->input_held);
  const std::string generation = std::to_string(app_.data.capture.capture_generation.load());
  std::vector<platform::fake::HostEvent> told;
  for (const auto& event : desktop_.shell->events_for("capture")) {
    if (event.event == "capture-began" || event.event == "preview-ready") told.push_back(event);
  }
  EXPECT_EQ(told, (std::vector<platform::fake::HostEvent>{{"capture-began", generation}, {"preview-ready", generation}}));
}

// The page's work on a new capture would take the processor from the display server and the compositor
// while they put the frozen frame on the screen: a listening page hears of the capture only once the
// frame is there, in order, and the user's input waits with its events. A late word about an earlier
// capture's frame lets nothing through.
TEST_F(CaptureSessionTest, ThePageHearsOfACaptureOnlyOnceItsFrozenFrameIsOnTheScreen) {
  desktop_.backdrop->hold_screen(true);
  trigger_capture(host_);
  ASSERT_TRUE(pump_until([&] { return has_session(); }));
  pump_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(app_.data.capture.overlay_page.listening);
  const std::uint64_t generation = app_.data.capture.capture_generation.load();
  frozen_frame_on_screen(app_, generation - 1);
  EXPECT_TRUE(events("capture-began").empty());
  EXPECT_TRUE(events("preview-ready").empty());
  const auto frozen = desktop_.shell->window_state("capture");
  EXPECT_EQ(std::tuple(frozen->x, frozen->visible, frozen->invisible, desktop_.backdrop->state("capture").has_value(), frozen->input_held),
            std::tuple(0, true, false, true, true));

  desktop_.backdrop->hold_screen(false);
  page_takes_in_captures();
  EXPECT_FALSE(desktop_.shell->window_state("capture")->input_held);
  std::vector<platform::fake::HostEvent> told;
  for (const auto& event : desktop_.shell->events_for("capture")) {
    if (event.event == "capture-began" || event.event == "preview-ready") told.push_back(event);
  }
  const std::string number = std::to_string(generation);
  EXPECT_EQ(told, (std::vector<platform::fake::HostEvent>{{"capture-began", number}, {"preview-ready", number}}));
  EXPECT_EQ(log_.lines_with(R"("step":"on-screen")").size(), 1u);
}

// A page that never says it listens ends the capture with the window notice instead of leaving the
// shortcut unanswered; the overlay is made anew, and the next press of the shortcut makes a capture.
TEST_F(CaptureSessionTest, APageThatNeverListensEndsTheCaptureWithTheWindowNotice) {
  host_.page_wait = std::chrono::milliseconds(300);
  page_loads_ = false;
  trigger_capture(host_);
  ASSERT_TRUE(pump_until([&] { return !log_.lines_with(R"("event":"overlay-page","action":"awaited")").empty(); }));
  const std::optional<std::uint64_t> silent = desktop_.shell->native_handle("capture");
  ASSERT_TRUE(silent);
  ASSERT_TRUE(pump_until([&] { return app_.data.capture.notice.get().has_value(); }));
  EXPECT_EQ(*app_.data.capture.notice.get(),
            (Notice{"error", "i18n:notice.error.window#the capture window's page did not start in time"}));
  EXPECT_FALSE(app_.data.capture.capture_open.load());
  EXPECT_FALSE(has_session());
  EXPECT_TRUE(events("capture-began").empty());
  ASSERT_TRUE(pump_until([&] { return desktop_.shell->native_handle("capture") != silent; }));

  page_loads_ = true;
  open_capture();
  EXPECT_EQ(events("capture-began").size(), 1u);
}

TEST_F(CaptureSessionTest, RenderFailureEndsOnlyTheCurrentCaptureOfTheOverlay) {
  open_capture();
  const std::string current = std::to_string(app_.data.capture.capture_generation.load());
  const std::string args = "{\"generation\":" + current + R"(,"phase":"render","kind":"TypeError"})";
  EXPECT_EQ(call("capture_render_failed", args, "pin-1").body, "false");
  EXPECT_TRUE(app_.data.capture.capture_open.load());
  EXPECT_EQ(call("capture_render_failed", args).body, "true");
  EXPECT_FALSE(app_.data.capture.capture_open.load());
  EXPECT_EQ(call("capture_render_failed", args).body, "false");
  // The overlay is destroyed; the next capture makes it again.
  ASSERT_TRUE(pump_until([&] { return !desktop_.shell->has_window("capture"); }));
  open_capture();
  EXPECT_TRUE(desktop_.shell->has_window("capture"));
}

TEST_F(CaptureSessionTest, CopyCurrentCopiesTheSelectionWhileTheCaptureIsOpen) {
  commit(5, 5, 20, 20);
  desktop_.clipboard->put_from_other_program(ClipboardContent{.text = "other"});
  EXPECT_EQ(call("copy_current").body, "null");
  EXPECT_EQ(clipboard_picture(), screen_region(5, 5, 20, 20));
  EXPECT_EQ(app_.data.capture.session.lock()->value().clipboard_seq, desktop_.clipboard->sequence_number());

  call("cancel_capture", R"({"keepClipboard":true})");
  desktop_.clipboard->put_from_other_program(ClipboardContent{.text = "other"});
  EXPECT_EQ(call("copy_current").body, "null");  // the capture has ended: nothing is copied
  EXPECT_EQ(desktop_.clipboard->content().text, "other");
}

TEST_F(CaptureSessionTest, SaveWritesThePngWhereTheUserChose) {
  app_.data.core.prefs.lock()->config_path = temp_.path() / "settings.conf";
  commit(0, 0, 40, 30);
  EXPECT_EQ(call("save_png").body, "false");  // the dialog was cancelled
  EXPECT_EQ(log_.lines_with(R"("event":"save","saved":false)").size(), 1u);
  EXPECT_TRUE(app_.data.capture.capture_open.load());

  const auto chosen = temp_.path() / "home" / "shot.png";
  std::filesystem::create_directories(chosen.parent_path());
  desktop_.save_dialog->answers.push_back(std::optional<std::filesystem::path>(chosen));
  EXPECT_EQ(call("save_png").body, "true");
  const platform::SaveDialogOptions& asked = desktop_.save_dialog->asked.back();
  EXPECT_EQ(asked.title, "Save screenshot");
  EXPECT_EQ(asked.filter_name, "PNG");
  EXPECT_EQ(asked.parent_label, "capture");
  auto bytes = read_file_prefix(chosen, 1 << 20);
  ASSERT_TRUE(bytes);
  auto decoded = testing::decode_with_libpng(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->image, screen_region(0, 0, 40, 30));
  EXPECT_EQ(app_.data.core.export_busy.load(), 0u);
  EXPECT_EQ(app_.data.core.prefs.lock()->save_dir, chosen.parent_path().string());
}

TEST_F(CaptureSessionTest, ABurstOfDisplayChangesReachesThePageTwice) {
  watch_overlay_display_changes(app_);
  open_capture();
  for (int i = 0; i < 3; ++i) {
    desktop_.display->simulate_display_change(1024, 768);
    desktop_.main_loop->advance(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(events("monitors-changed").size(), 2u);  // the first, and the last after the burst
  EXPECT_EQ(log_.lines_with(R"("action":"display-change","w":1024,"h":768,"emit":false)").size(), 2u);
  desktop_.main_loop->advance(std::chrono::milliseconds(200));
  desktop_.display->simulate_display_change(800, 600);
  EXPECT_EQ(events("monitors-changed"), (std::vector<std::string>(3, "\"display\"")));
}

TEST(LoupeSample, GridIsCentredOnThePointerAndClampsOnlyTheColour) {
  const CapturedImage image = testing::noise_image(4, 3, 9, true);
  const auto at = [&](std::int64_t x, std::int64_t y) { return nlohmann::json::parse(loupe_sample_json(image, x, y)); };
  auto corner = at(0, 0);
  ASSERT_EQ(corner["cells"].size(), 660u);
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 15; ++c) EXPECT_EQ(corner["cells"][(r * 15 + c) * 4 + 3], 0);
  }
  const int centre = (5 * 15 + 7) * 4;
  EXPECT_EQ(corner["cells"][centre], image.pixels[0]);
  EXPECT_EQ(corner["cells"][centre + 3], 255);
  auto left = at(-3, 0);
  EXPECT_EQ(left["r"], image.pixels[0]);
  EXPECT_EQ(left["cells"][centre + 3], 0);  // the centre cell lies outside
  // Extreme coordinates from the page neither overflow nor read outside the picture.
  auto far = at(std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(far["g"], image.pixels[(3 * 1) * 4 + 1]);  // clamped to the top-right pixel
}

TEST(CropSelection, RefusesTooSmallAndOutsideRegions) {
  const CapturedImage image = testing::noise_image(10, 10, 1, true);
  EXPECT_EQ(picture::crop_selection(image, 0, 0, 1, 5).error(), "Drag a larger area.");
  EXPECT_EQ(picture::crop_selection(image, 10, 0, 5, 5).error(), "The selection is outside the screen.");
  EXPECT_EQ(picture::crop_selection(image, 9, 0, 5, 5).error(), "Drag a larger area.");  // one column is left
  auto clipped = picture::crop_selection(image, 8, 8, 5, 5);
  ASSERT_TRUE(clipped);
  EXPECT_EQ(std::pair(clipped->width, clipped->height), std::pair(2u, 2u));
}

TEST(OverlayWindowRect, ScalesRoundsAndSpans) {
  struct Case {
    std::optional<OverlayTarget> target;
    std::optional<OverlaySpan> span;
    DesktopRect rect;
  } cases[] = {
      {std::nullopt, std::nullopt, {0, 0, 1280, 800}},
      {OverlayTarget{10.25, 0, 100, 50, 1.5}, std::nullopt, {15, 0, 150, 75}},
      {OverlayTarget{10, 0, 100, 50, 0}, std::nullopt, {10, 0, 100, 50}},
      {OverlayTarget{10, 0, 100, 50, std::nan("")}, std::nullopt, {10, 0, 100, 50}},
      {OverlayTarget{0, 0, 100, 50, 1}, OverlaySpan{100, -20, 80, 60}, {0, -20, 180, 70}},
      {OverlayTarget{0, 0, 100, 50, 1}, OverlaySpan{2147483600, 0, 2147483647, 10}, {0, 0, 2147483647, 50}},
  };
  for (const Case& c : cases) EXPECT_EQ(overlay_rect(c.target, c.span), c.rect);
}

TEST(DisplayChangeGate, MergesABurstAndPassesTheLastChangeOnAfterIt) {
  using Clock = DisplayChangeGate::Clock;
  using std::chrono::milliseconds;
  DisplayChangeGate gate;
  const Clock::time_point t0{std::chrono::hours(1)};
  EXPECT_EQ(gate.on_change(t0), DisplayChangeGate::Verdict::PassOn);
  EXPECT_EQ(gate.on_change(t0 + milliseconds(50)), DisplayChangeGate::Verdict::Merge);
  EXPECT_EQ(gate.on_change(t0 + milliseconds(100)), DisplayChangeGate::Verdict::Merge);
  EXPECT_FALSE(gate.take_trailing(t0 + milliseconds(119)));
  EXPECT_TRUE(gate.take_trailing(t0 + milliseconds(120)));
  EXPECT_FALSE(gate.take_trailing(t0 + milliseconds(500)));  // nothing held back any more
  EXPECT_EQ(gate.on_change(t0 + milliseconds(240)), DisplayChangeGate::Verdict::PassOn);
}

}  // namespace
}  // namespace tovenix::capture
