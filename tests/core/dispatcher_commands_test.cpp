#include "core/commands/dispatcher_commands.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <limits>
#include <map>
#include <thread>

#include "core/commands/long_scroll.h"
#include "core/ops_log.h"
#include "dispatch_support.h"

namespace tovenix::core {
namespace {

using platform::CommandReply;
using testing::expect_error;
using testing::expect_json;
using nlohmann::json;

// The dispatcher's own commands on the fake desktop, with the operations log written to the test's folder.
class DispatcherCommands : public testing::DispatchTest {
 protected:
  DispatcherCommands() {
    env_.set("TOVENIX_OPS_LOG", "on");
    env_.unset("LOCALAPPDATA");
    desktop_.folders->paths.executable_dir = temp_.path();
    configure_ops_log(ops_log_places(*desktop_.folders));
  }
  ~DispatcherCommands() override { configure_ops_log({}); }

  std::string log() const {
    std::ifstream in(temp_.path() / "ops.jsonl");
    return {std::istreambuf_iterator<char>(in), {}};
  }
  json reply_json(const CommandReply& reply) {
    EXPECT_EQ(reply.kind, CommandReply::Kind::Json) << reply.body;
    return json::parse(reply.body, nullptr, false);
  }

  tovenix::testing::ScopedEnv env_;
};

// ---- fixed answers ----

TEST_F(DispatcherCommands, FixedAnswers) {
  expect_json(call("accessibility_trusted"), "true");
  expect_json(call("microphone_recording_supported"), "true");
  expect_json(call("open_screen_settings"), "null");
  expect_json(call("open_microphone_settings"), "null");
  int opened = 0;
  services_.open_microphone_settings = [&](App&) { ++opened; };
  expect_json(call("open_microphone_settings", "\x01 raw"), "null");
  EXPECT_EQ(opened, 1);
}

// ---- pin_pixels ----

TEST_F(DispatcherCommands, PinPixelsAnswersThePictureOfAnOpenPin) {
  app_.data.pins.pins.set({pins::PinRecord(), pins::PinRecord()});
  app_.data.pins.pins.lock()->at(0).label = "pin-1";
  app_.data.pins.pins.lock()->at(1).label = "pin-2";
  // Before the pins subsystem is built, a closed pin is still told apart.
  expect_error(call("pin_pixels", R"({"label":"pin-9"})"), kPinClosedError);
  expect_error(call("pin_pixels", R"({"label":"pin-1"})"),
               "pin_pixels is not available in this build: the pins subsystem is not built yet.");

  const std::map<std::string, std::string> pictures = {{"pin-2", std::string("\x89PNG\0\x01", 6)}};
  services_.picture_pin_png = [&](const pins::PinRecord& pin) -> std::optional<std::string_view> {
    auto found = pictures.find(pin.label);
    if (found == pictures.end()) return std::nullopt;
    return found->second;
  };
  expect_error(call("pin_pixels", R"({"label":"pin-1"})"), kPinIsTextError);
  expect_error(call("pin_pixels", R"({"label":"PIN-2"})"), kPinClosedError);
  auto bytes = call("pin_pixels", R"({"label":"pin-2"})");
  EXPECT_EQ(bytes.kind, CommandReply::Kind::Bytes);
  EXPECT_EQ(bytes.body, pictures.at("pin-2"));
}

// ---- span_overlay_to_second_screen ----

TEST(SpanGeometry, FollowsTheTargetAndTheSecondScreen) {
  const capture::OverlayTarget screen{0, 0, 1920, 1080, 1};
  struct Case {
    capture::OverlayTarget target;
    std::optional<PixelRect> span;
    PixelRect frame, capture_screen, capture;
    std::optional<PixelRect> second;
  };
  const Case cases[] = {
      {screen, std::nullopt, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, std::nullopt},
      {screen, PixelRect{1920, 0, 1280, 1024}, {0, 0, 3200, 1080}, {0, 0, 1920, 1080}, {0, 0, 1920, 1080},
       PixelRect{1920, 0, 1280, 1024}},
      {screen, PixelRect{-1280, 0, 1280, 1024}, {-1280, 0, 3200, 1080}, {0, 0, 1920, 1080}, {1280, 0, 1920, 1080},
       PixelRect{0, 0, 1280, 1024}},
      // 100.5 x 1.5 = 150.75 rounds to 151; halves round away from zero.
      {{100.5, -1, 10, 0.2, 1.5}, std::nullopt, {151, -2, 15, 1}, {151, -2, 15, 1}, {0, 0, 15, 1}, std::nullopt},
      // A scale of 0 or not-a-number counts as 1; not-a-number positions count as 0.
      {{10, 20, 30, 40, 0}, std::nullopt, {10, 20, 30, 40}, {10, 20, 30, 40}, {0, 0, 30, 40}, std::nullopt},
      {{std::nan(""), 20, 30, 40, std::nan("")}, std::nullopt, {0, 20, 30, 40}, {0, 20, 30, 40}, {0, 0, 30, 40},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SpanGeometry g = span_geometry(c.target, c.span);
    EXPECT_EQ(g.frame, c.frame);
    EXPECT_EQ(g.capture_screen, c.capture_screen);
    EXPECT_EQ(g.capture, c.capture);
    EXPECT_EQ(g.second, c.second);
  }
}

// Page numbers and targets at the edges of the 32-bit range saturate instead of wrapping.
TEST(SpanGeometry, SaturatesInsteadOfOverflowing) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  SpanGeometry g = span_geometry({1e12, 0, 1e12, 100, 1}, PixelRect{kMin, kMin, kMax, kMax});
  EXPECT_EQ(g.capture_screen, (PixelRect{kMax, 0, kMax, 100}));
  EXPECT_EQ(g.frame, (PixelRect{kMin, kMin, kMax, kMax}));
  EXPECT_EQ(g.capture, (PixelRect{kMax, kMax, kMax, 100}));
  EXPECT_EQ(g.second, (PixelRect{0, 0, kMax, kMax}));

  SpanGeometry far = span_geometry({-1e12, -1e12, 1, 1, 1}, PixelRect{kMax, kMax, kMax, kMax});
  EXPECT_EQ(far.frame, (PixelRect{kMin, kMin, kMax, kMax}));
  EXPECT_EQ(far.second, (PixelRect{kMax, kMax, kMax, kMax}));
}

class SpanOverlay : public DispatcherCommands {
 protected:
  SpanOverlay() {
    services_.show_capture_window = [this](App&, std::optional<capture::OverlayTarget> target, int mode) {
      shown.push_back(mode);
      EXPECT_TRUE(target);  // the overlay is placed over the captured monitor and the span
      span_when_shown = app_.data.capture.overlay_span.get().has_value();
    };
  }
  std::vector<int> shown;
  bool span_when_shown = false;
};

TEST_F(SpanOverlay, WithoutACaptureNothingChanges) {
  app_.data.capture.overlay_span.set(capture::OverlaySpan{1, 2, 3, 4});
  expect_error(call("span_overlay_to_second_screen", R"({"physical":[1920,0,1280,1024]})"), kNothingCapturedError);
  ASSERT_TRUE(app_.data.capture.overlay_span.get());
  EXPECT_EQ(app_.data.capture.overlay_span.get()->width, 3);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(log().find("overlay-span"), std::string::npos);
}

TEST_F(SpanOverlay, SpansOverTheSecondScreenAndLogsTheGeometry) {
  app_.data.capture.overlay_target.set(capture::OverlayTarget{0, 0, 1920, 1080, 1});
  json reply = reply_json(call("span_overlay_to_second_screen", R"({"physical":[-1280,0,1280,1024]})"));
  EXPECT_EQ(reply, json::parse(R"({"frame":{"x":-1280,"y":0,"width":3200,"height":1080},
                                   "captureScreen":{"x":0,"y":0,"width":1920,"height":1080},
                                   "capture":{"x":1280,"y":0,"width":1920,"height":1080},
                                   "second":{"x":0,"y":0,"width":1280,"height":1024},"scale":1.0})"));
  EXPECT_EQ(shown, std::vector<int>{2});
  EXPECT_TRUE(span_when_shown);  // the span is in place before the window is placed
  auto span = app_.data.capture.overlay_span.get();
  ASSERT_TRUE(span);
  EXPECT_EQ(span->x, -1280);
  EXPECT_EQ(span->height, 1024);
  EXPECT_NE(log().find(R"("event":"overlay-span","spanned":true,"frame":[-1280,0,3200,1080],"scale":1.000,)"
                       R"("capture":[1280,0,1920,1080],"second":[0,0,1280,1024]})"),
            std::string::npos)
      << log();
}

TEST_F(SpanOverlay, NoSecondScreenOrAnEmptyOneEndsTheSpan) {
  app_.data.capture.overlay_target.set(capture::OverlayTarget{0, 0, 1920, 1080, 1});
  for (std::string args : {R"({"physical":null})", "{}", R"({"physical":[1920,0,0,1024]})",
                           R"({"physical":[1920,0,1280,-5]})"}) {
    app_.data.capture.overlay_span.set(capture::OverlaySpan{1, 2, 3, 4});
    json reply = reply_json(call("span_overlay_to_second_screen", args));
    EXPECT_EQ(reply["second"], json(nullptr)) << args;
    EXPECT_EQ(reply["frame"], reply["captureScreen"]) << args;
    EXPECT_FALSE(app_.data.capture.overlay_span.get()) << args;
  }
  EXPECT_NE(log().find(R"("spanned":false,"frame":[0,0,1920,1080],"scale":1.000,"capture":[0,0,1920,1080],"second":null})"),
            std::string::npos)
      << log();
}

TEST_F(SpanOverlay, IsNotAvailableWithoutTheCaptureWindow) {
  services_.show_capture_window = nullptr;
  app_.data.capture.overlay_target.set(capture::OverlayTarget{0, 0, 1920, 1080, 1});
  expect_error(call("span_overlay_to_second_screen", "{}"),
               "span_overlay_to_second_screen is not available in this build: the screen capture subsystem is not "
               "built yet.");
  EXPECT_FALSE(app_.data.capture.overlay_span.get());
}

// Off the main thread the window work is posted and waited for at most 3 s; a time-out is the answer,
// the span stays as set and no log line is written.
TEST_F(SpanOverlay, AnUnansweredMainThreadWaitTimesOut) {
  app_.data.capture.overlay_target.set(capture::OverlayTarget{0, 0, 1920, 1080, 1});
  Result<Reply> answer = fail("not run");
  std::thread([&] {
    CommandContext ctx{app_, "capture"};
    answer = span_overlay_to_second_screen(ctx, Int32x4{1920, 0, 1280, 1024});
  }).join();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "timed out waiting on channel");
  EXPECT_TRUE(app_.data.capture.overlay_span.get());
  EXPECT_EQ(log().find("overlay-span"), std::string::npos);
}

// ---- set_long_scroll ----

class LongScroll : public DispatcherCommands {
 protected:
  LongScroll() {
    reset();
    services_.apply_long_scroll_pass_on_main = [this](App&) {
      EXPECT_EQ(std::this_thread::get_id(), main_thread_);
      applied.fetch_add(1);
    };
    services_.clear_long_scroll_pass_on_main = [this](App&) {
      EXPECT_EQ(std::this_thread::get_id(), main_thread_);
      cleared.fetch_add(1);
      app_.data.longcap.scroll.pass.set(std::nullopt);
    };
  }
  ~LongScroll() override {
    app_.data.longcap.scroll.pass.set(std::nullopt);
    EXPECT_TRUE(wait_until([this] { return !app_.data.longcap.scroll.poll_running.load(); }));
    // A check the poll queued last is run (or dropped) before the application goes.
    desktop_.main_loop->pump();
    reset();
  }
  void reset() {
    longcap::LongScrollState& state = app_.data.longcap.scroll;
    state.pass.set(std::nullopt);
    state.pass_pending.store(false);
  }
  // Pumps the main loop until `done` holds, for at most 5 s.
  template <class F>
  bool wait_until(F done) {
    for (int i = 0; i < 500; ++i) {
      desktop_.main_loop->pump();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::thread::id main_thread_ = std::this_thread::get_id();
  std::atomic<int> applied{0};
  std::atomic<int> cleared{0};
};

TEST_F(LongScroll, IsNotAvailableWithoutTheLongCaptureJobs) {
  services_.apply_long_scroll_pass_on_main = nullptr;
  expect_error(call("set_long_scroll", R"({"on":true,"hole":[0,0,10,10]})"),
               "set_long_scroll is not available in this build: the long capture subsystem is not built yet.");
  EXPECT_FALSE(app_.data.longcap.scroll.pass.get());
}

TEST_F(LongScroll, OnWithAHoleInstallsTheStateAndStartsOnePoll) {
  const auto polls_before = app_.data.longcap.scroll.polls_started.load();
  expect_json(call("set_long_scroll", R"({"on":true,"hole":{"x":1,"y":2,"width":30,"height":40},"chrome":[[0,0,5,5]]})"),
              "null");
  auto pass = app_.data.longcap.scroll.pass.get();
  ASSERT_TRUE(pass);
  EXPECT_EQ(pass->hole, (OverlayBox{1, 2, 30, 40}));
  EXPECT_EQ(pass->chrome, (std::vector<OverlayBox>{{0, 0, 5, 5}}));
  EXPECT_EQ(pass->through, longcap::LongScrollPass::Through::Unknown);
  EXPECT_EQ(applied.load(), 1);  // applied at once, on the main thread

  expect_json(call("set_long_scroll", R"({"on":true,"hole":[5,5,10,10]})"), "null");
  EXPECT_EQ(app_.data.longcap.scroll.pass.get()->hole, (OverlayBox{5, 5, 10, 10}));
  EXPECT_TRUE(app_.data.longcap.scroll.pass.get()->chrome.empty());
  EXPECT_EQ(app_.data.longcap.scroll.polls_started.load(), polls_before + 1);

  // The poll keeps queueing checks on the main thread while the state exists.
  EXPECT_TRUE(wait_until([&] { return applied.load() >= 5; }));

  expect_json(call("set_long_scroll", R"({"on":false})"), "null");
  EXPECT_EQ(cleared.load(), 1);
  EXPECT_FALSE(app_.data.longcap.scroll.pass.get());
  EXPECT_TRUE(wait_until([this] { return !app_.data.longcap.scroll.poll_running.load(); }));
}

TEST_F(LongScroll, OnWithoutAHoleSwitchesOff) {
  expect_json(call("set_long_scroll", R"({"on":true,"chrome":null})"), "null");
  EXPECT_EQ(cleared.load(), 1);
  EXPECT_EQ(applied.load(), 0);
  EXPECT_FALSE(app_.data.longcap.scroll.poll_running.load());
}

TEST(LongScrollState, ThePollEndsOnlyWhenNoStateIsLeft) {
  longcap::LongScrollState state;
  state.poll_running = true;
  state.pass.set(longcap::LongScrollPass{});
  EXPECT_TRUE(state.poll_continues());
  EXPECT_TRUE(state.poll_running.load());

  state.pass.set(std::nullopt);
  EXPECT_FALSE(state.poll_continues());
  EXPECT_FALSE(state.poll_running.load());  // so the next switch-on starts a poll
}

// Switching on and off quickly while the poll runs must never leave a state without a poll.
TEST_F(LongScroll, RapidSwitchingNeverLosesThePoll) {
  for (int i = 0; i < 300; ++i) {
    expect_json(call("set_long_scroll", R"({"on":true,"hole":[0,0,10,10]})"), "null");
    expect_json(call("set_long_scroll", R"({"on":false})"), "null");
    if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  expect_json(call("set_long_scroll", R"({"on":true,"hole":[0,0,10,10]})"), "null");
  int after_switch_on = applied.load();
  EXPECT_TRUE(wait_until([&] { return applied.load() >= after_switch_on + 3; }));
  EXPECT_TRUE(app_.data.longcap.scroll.poll_running.load());
}

// ---- set_auto_check_updates ----

class AutoCheckUpdates : public DispatcherCommands {
 protected:
  AutoCheckUpdates() {
    services_.build_settings_view = [](App&, const Prefs& prefs, const ShortcutSet& shortcuts,
                                           const settings::UpdateStatus&) {
      return json{{"autoCheckUpdates", prefs.auto_check_updates}, {"capture", shortcuts.bindings[0].value_or("")}}
          .dump();
    };
  }
  std::filesystem::path config() const { return temp_.path() / "config/com.tovenix.desktop/settings.conf"; }
};

TEST_F(AutoCheckUpdates, SavesTheSettingAndSwitchesTheChecks) {
  Prefs prefs = app_.data.core.prefs.get();
  prefs.config_path = config();
  prefs.save_problem = "earlier trouble";
  app_.data.core.prefs.set(prefs);

  expect_json(call("set_auto_check_updates", R"({"enabled":true})"), R"({"autoCheckUpdates":true,"capture":"Alt+1"})");
  Prefs now = app_.data.core.prefs.get();
  EXPECT_TRUE(now.auto_check_updates);
  EXPECT_FALSE(now.save_problem);
  EXPECT_TRUE(app_.data.settings.update_times.get().auto_checks_on);
  EXPECT_TRUE(load_prefs(config()).auto_check_updates);
  EXPECT_NE(log().find(R"("event":"update","action":"auto","ok":true,"value":true})"), std::string::npos) << log();

  expect_json(call("set_auto_check_updates", R"({"enabled":false})"), R"({"autoCheckUpdates":false,"capture":"Alt+1"})");
  EXPECT_FALSE(app_.data.settings.update_times.get().auto_checks_on);
  EXPECT_FALSE(load_prefs(config()).auto_check_updates);
}

TEST_F(AutoCheckUpdates, AFailedSaveKeepsEverythingAsItWas) {
  // The settings folder's place is taken by a file, so nothing can be written there.
  std::ofstream(temp_.path() / "config") << "in the way";
  Prefs prefs = app_.data.core.prefs.get();
  prefs.config_path = config();
  app_.data.core.prefs.set(prefs);

  auto reply = call("set_auto_check_updates", R"({"enabled":true})");
  ASSERT_EQ(reply.kind, CommandReply::Kind::Error);
  EXPECT_EQ(reply.body.rfind("建配置目录失败：", 0), 0u) << reply.body;
  Prefs now = app_.data.core.prefs.get();
  EXPECT_FALSE(now.auto_check_updates);
  EXPECT_EQ(now.save_problem, reply.body);
  EXPECT_FALSE(app_.data.settings.update_times.get().auto_checks_on);
  EXPECT_NE(log().find(R"("event":"update","action":"auto","ok":false,"error":)"), std::string::npos) << log();
}

TEST_F(AutoCheckUpdates, IsNotAvailableWithoutTheSettingsView) {
  services_.build_settings_view = nullptr;
  expect_error(call("set_auto_check_updates", R"({"enabled":true})"),
               "set_auto_check_updates is not available in this build: the settings and update subsystem is not "
               "built yet.");
  EXPECT_FALSE(app_.data.core.prefs.get().auto_check_updates);
}

// ---- confirm_update_download ----

// The update records carry no fields of their own yet, so the fake services describe the panels they
// make in `made` and answer with that description.
class UpdateDownload : public DispatcherCommands {
 protected:
  UpdateDownload() {
    auto& s = services_;
    s.build_update_manifest_url = [this] { return manifest_url; };
    s.respond_update_panel = [this](const std::optional<settings::UpdatePanel>& panel) {
      return panel ? json(made).dump() : std::string("null");
    };
    s.set_update_panel = [this](App& app, std::optional<settings::UpdatePanel> panel) {
      panels_set.push_back(made);
      app.data.settings.update_panel.set(panel);
    };
    s.offered_update_version = [this](const std::optional<settings::UpdatePanel>&, const settings::UpdateStatus&) {
      return offered;
    };
    s.pending_update_version = [this](const settings::PendingUpdate&) { return pending_version; };
    s.downloading_update_panel = [this](std::string version) {
      made = "downloading " + version + " 0";
      return settings::UpdatePanel{};
    };
    s.failed_update_panel = [this](std::string reason) {
      made = "failed " + reason;
      return settings::UpdatePanel{};
    };
    s.start_update_download = [this](App&, settings::PendingUpdate, std::string version, std::string url,
                                     std::uint64_t generation) {
      started.push_back(version + " " + url + " " + std::to_string(generation));
      return settings::DownloadJob{};
    };
  }

  std::optional<std::string> manifest_url = "https://updates.example/updates/stable/linux/x86_64/latest.json";
  std::optional<std::string> offered = "0.4.0";
  std::string pending_version = "0.4.0";
  std::string made;
  std::vector<std::string> panels_set;
  std::vector<std::string> started;
};

TEST_F(UpdateDownload, StartsOneDownloadOfTheOfferedVersion) {
  app_.data.settings.pending_update.set(settings::PendingUpdate{});
  expect_json(call("confirm_update_download"), R"("downloading 0.4.0 0")");
  EXPECT_EQ(started, std::vector<std::string>{
                         "0.4.0 https://updates.example/updates/stable/linux/x86_64/latest.json 1"});
  EXPECT_EQ(panels_set, std::vector<std::string>{"downloading 0.4.0 0"});
  EXPECT_TRUE(app_.data.settings.download_running.load());
  EXPECT_TRUE(app_.data.settings.download_job.get());

  // While it runs, a second confirmation answers the panel and starts nothing.
  expect_json(call("confirm_update_download"), R"("downloading 0.4.0 0")");
  EXPECT_EQ(started.size(), 1u);
  EXPECT_EQ(app_.data.settings.download_generation.load(), 1u);
}

TEST_F(UpdateDownload, WithNothingOfferedItAnswersTheCurrentPanel) {
  offered.reset();
  expect_json(call("confirm_update_download"), "null");
  EXPECT_FALSE(app_.data.settings.download_running.load());
  EXPECT_TRUE(started.empty());
  EXPECT_EQ(app_.data.settings.download_generation.load(), 0u);
}

TEST_F(UpdateDownload, GivesUpWithNoConnection) {
  struct Case {
    bool configured;
    bool pending;
    std::string pending_version;
  };
  for (Case c : {Case{false, true, "0.4.0"}, Case{true, false, "0.4.0"}, Case{true, true, "0.3.9"}}) {
    manifest_url = c.configured ? manifest_url : std::nullopt;
    pending_version = c.pending_version;
    app_.data.settings.pending_update.set(c.pending ? std::optional(settings::PendingUpdate{}) : std::nullopt);
    expect_json(call("confirm_update_download"), R"("failed No connection.")");
    EXPECT_FALSE(app_.data.settings.download_running.load());
    EXPECT_TRUE(started.empty());
    manifest_url = "https://updates.example/latest.json";
  }
  // Each attempt took a generation of its own.
  EXPECT_EQ(app_.data.settings.download_generation.load(), 3u);
}

TEST_F(UpdateDownload, IsNotAvailableWithoutTheUpdateService) {
  app_.settings = std::make_unique<settings::SettingsService>();
  expect_error(call("confirm_update_download"),
               "confirm_update_download is not available in this build: the settings and update subsystem is not "
               "built yet.");
  EXPECT_FALSE(app_.data.settings.download_running.load());
}

}  // namespace
}  // namespace tovenix::core
