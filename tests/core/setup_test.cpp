/*
 * Runs the start-up routine setup_app against a fake desktop in a temporary folder and checks what
 * it leaves behind: the app state, the hotkeys and tray menu of the fakes, the calls made to
 * service doubles, and the lines of the operations log. A test first prepares the settings file
 * and the fakes, then calls setup_app, then compares. The log serves as the record of order, so
 * many checks compare whole lines or their positions. Two plain functions, the settings summary
 * and the host part of a URL, are tested without the fixtures.
 */
#include "core/setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <future>

#include "core/ops_log.h"
#include "core/tray_menu.h"
#include "platform/fake/fake_platform.h"
#include "support/service_doubles.h"
#include "support/test_env.h"

namespace tovenix::core {
namespace {

// The summary lists its fields in a fixed order, and the log line checked below carries the same
// text. A language that was never chosen prints as auto rather than being left out.
TEST(Setup, SummarizesTheSettingsWithAutoForNoLanguage) {
  Prefs prefs;
  EXPECT_EQ(summarize_prefs(prefs),
            "version=4 launchAtLogin=false copyAs=png textLayout=auto punctuation=halfWidth "
            "autoCheckUpdates=false tourSeen=false language=auto");
  prefs.launch_at_login = true;
  prefs.copy_as = CopyAs::Webp;
  prefs.text_layout = TextLayout::RemoveLineBreaks;
  prefs.punctuation = Punctuation::FullWidth;
  prefs.language = UiLanguage::ZhCn;
  EXPECT_EQ(summarize_prefs(prefs),
            "version=4 launchAtLogin=true copyAs=webp textLayout=removeLineBreaks punctuation=fullWidth "
            "autoCheckUpdates=false tourSeen=false language=zh-CN");
}

// The order of the members matters: temp_ comes before desktop_, whose constructor needs its path,
// and the reverse order of destruction removes desktop_ before the folder it points into.
class SetupTest : public ::testing::Test {
 protected:
  SetupTest() : desktop_(temp_.path()) {
    env_.set("TOVENIX_OPS_LOG", "on");
    env_.unset("LOCALAPPDATA");
    // The executable's folder has to point at the temporary folder before ops_log_places reads the
    // folders in the next statement, because log() looks for ops.jsonl there.
    desktop_.folders->paths.executable_dir = temp_.path();
    configure_ops_log(ops_log_places(*desktop_.folders));
  }
  ~SetupTest() override {
    // The destructor body runs while the members still exist, so the refresher stops before
    // desktop_ goes. The empty list of places then takes the process-wide log off the folder that
    // temp_ held, before the next test sets its own.
    stop_tray_icon_refresher();
    configure_ops_log({});
  }

  std::string log() const {
    // A file that does not exist gives an empty string, so a check that some text is absent also
    // passes when nothing was logged.
    std::ifstream in(temp_.path() / "ops.jsonl");
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Has to be called before setup_app, which reads the file. The stream is a temporary that closes
  // at the end of its statement, so the text is on disk when this returns.
  void write_settings(std::string_view text) {
    auto path = *settings_path(*desktop_.folders, context_.config);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }

  testing::ScopedEnv env_;
  testing::TempDir temp_;
  platform::fake::FakeDesktop desktop_;
  TaskRuntime tasks_;
  frontend::AppContext context_ = frontend::build_app_context();
};

TEST_F(SetupTest, LoadsTheSettingsFileIntoTheStateAndRecordsTheStartUpValues) {
  write_settings("version=4\ncopyAs=jpeg\nshortcut.capture=Alt+Q\n");
  App app(desktop_.platform, tasks_);
  ASSERT_TRUE(setup_app(app, context_));

  Prefs prefs = app.data.core.prefs.get();
  EXPECT_EQ(prefs.copy_as, CopyAs::Jpeg);
  // Slot 0 is the capture binding, which the file sets with shortcut.capture.
  EXPECT_EQ(prefs.shortcuts.bindings[0], "Alt+Q");
  EXPECT_FALSE(prefs.load_problem);
  EXPECT_TRUE(app.on_main_thread());
  ASSERT_TRUE(app.app_version_text.get());
  EXPECT_EQ(*app.app_version_text.get(), "0.3.0");
  EXPECT_NE(shared_app(), nullptr);
  EXPECT_EQ(log().find("prefs-trouble"), std::string::npos);
  // Only the start of the summary is matched, up to and including the copyAs field, so later
  // fields may change without touching this test.
  EXPECT_NE(log().find(R"("event":"prefs","prefs":"version=4 launchAtLogin=false copyAs=jpeg )"), std::string::npos);
}

// Without a version line the whole file is refused: copyAs=jpeg is readable by itself, yet copy_as
// stays Png. Set-up still succeeds, and the problem shows up only in the log.
TEST_F(SetupTest, AFileThatCannotBeReadIsReportedAndTheDefaultsStay) {
  write_settings("copyAs=jpeg\n");
  App app(desktop_.platform, tasks_);
  ASSERT_TRUE(setup_app(app, context_));
  EXPECT_EQ(app.data.core.prefs.get().copy_as, CopyAs::Png);
  EXPECT_NE(log().find(R"("event":"prefs-trouble","problem":"配置文件读不懂，这次用默认值：配置里没有版本号")"),
            std::string::npos)
      << log();
}

// The start-up steps after the settings: shortcuts, sweep, tray, reports, tour, updates, overlay.
class SetupStepsTest : public SetupTest {
 protected:
  SetupStepsTest() {
    // The doubles go in first, so that the assignments below replace the ones these tests want to
    // observe. The app looks services up in services_ at the time of a call, which lets a test
    // change them after construction.
    tovenix::testing::install_service_doubles(app_, services_);
    services_.show_hint = [this](App&, std::string message) { note("hint " + message); };
    services_.show_tour_window_on_main = [this](App&) { note("tour"); };
    // Reads manifest_url_ when called, so a test can set the address after the fixture is built.
    // Left empty, it stands for an update service that is not configured.
    services_.build_update_manifest_url = [this]() { return manifest_url_; };
    services_.update_host_name = [] { return std::string("updates.tovenix.example"); };
    // The checker runs on a detached thread that may start after the test ends; it touches only the
    // promise it shares.
    services_.run_update_checker = [ran = checker_ran_](App&) { ran->set_value(); };
    services_.get_cursor_monitor_geometry = [](App&) {
      return std::optional<capture::OverlayTarget>(capture::OverlayTarget{0, 0, 1920, 1080, 1});
    };
    services_.show_capture_window = [this](App&, std::optional<capture::OverlayTarget> target, int mode) {
      note("capture window " + std::to_string(mode) + (target ? " at cursor" : " nowhere"));
    };
  }

  // calls_ has no lock, so only doubles that run on the test's own thread may use it. The update
  // checker signals through its promise instead.
  void note(std::string call) { calls_.push_back(std::move(call)); }
  // The log's lines without their time stamps.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(log());
    // Everything before the event key is cut off and the opening brace put back. A line without
    // that key would make substr throw, since find then returns npos.
    for (std::string line; std::getline(in, line);) out.push_back("{" + line.substr(line.find("\"event\":")));
    return out;
  }

  tovenix::testing::ServiceDoubles services_;
  App app_{desktop_.platform, tasks_};
  std::vector<std::string> calls_;
  std::optional<std::string> manifest_url_;
  std::shared_ptr<std::promise<void>> checker_ran_ = std::make_shared<std::promise<void>>();
  // Has to follow checker_ran_, from which it is initialised. It is fetched here once because a
  // promise hands out its future a single time.
  std::future<void> checker_done_ = checker_ran_->get_future();
};

// The slots in order, 0 to 5. The digits do not follow the slots: closeAllPins in slot 3 has Alt+4
// and toggleAllPins in slot 4 has Alt+3.
const std::string kDefaultBindings =
    "capture=Alt+1 pinFromClipboard=Alt+W restoreLastPin=Alt+2 closeAllPins=Alt+4 toggleAllPins=Alt+3 openSettings=Alt+5";

TEST_F(SetupStepsTest, AFirstStartRegistersTheDefaultsAndRunsEveryStepInOrder) {
  // A leftover clipboard image gives the sweep something to remove, hence "removed":1 below. Tests
  // that leave no such file get no sweep line, which shifts the positions of the later lines.
  const auto clip_folder = *desktop_.folders->private_temp() / "tovenix-clipboard";
  std::filesystem::create_directories(clip_folder);
  std::ofstream(clip_folder / "Tovenix-1-2.png") << "x";

  ASSERT_TRUE(setup_app(app_, context_));

  EXPECT_EQ(lines(), (std::vector<std::string>{
                         R"({"event":"prefs","prefs":"version=4 launchAtLogin=false copyAs=png textLayout=auto punctuation=halfWidth autoCheckUpdates=false tourSeen=false language=auto"})",
                         R"({"event":"shortcut","action":"declared","bindings":")" + kDefaultBindings + R"("})",
                         R"({"event":"clip-sweep","removed":1,"kept":false})",
                         R"({"event":"shortcut","action":"install","bindings":")" + kDefaultBindings + R"("})",
                         R"({"event":"update","action":"service","configured":false,"auto":false,"test":false,"host":"updates.tovenix.example"})",
                     }));
  // The keys appear in slot order, not sorted by their text.
  EXPECT_EQ(desktop_.hotkeys->registered(),
            (std::vector<std::string>{"Alt+1", "Alt+W", "Alt+2", "Alt+4", "Alt+3", "Alt+5"}));
  EXPECT_EQ(app_.data.core.shortcuts.get(), make_default_shortcuts());
  EXPECT_TRUE(desktop_.tray->created());
  EXPECT_EQ(platform::format_key_combination(*desktop_.tray->item("settings")->accelerator), "Alt+5");
  EXPECT_EQ(calls_, (std::vector<std::string>{"tour", "capture window 0 at cursor"}));
  EXPECT_EQ(app_.data.settings.update_status.get().kind, settings::UpdateStatusKind::NotConfigured);
  // The checker is started even though no update service is configured. Five seconds is only the
  // limit; the wait ends as soon as the promise is set.
  EXPECT_EQ(checker_done_.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_TRUE(desktop_.hotkeys->press("Alt+1"));  // reaches the capture action, which this build lacks
  EXPECT_NE(log().find(R"("event":"unavailable","service":"trigger_capture")"), std::string::npos);
}

TEST_F(SetupStepsTest, ABindingTakenByAnotherProgramIsReportedAndLeftOut) {
  // The key has to be taken before setup_app, which tries to register it.
  desktop_.hotkeys->take("Alt+2");
  ASSERT_TRUE(setup_app(app_, context_));

  const auto all = lines();
  EXPECT_EQ(all[1], R"({"event":"shortcut","action":"declared","bindings":")" + kDefaultBindings + R"("})");
  EXPECT_EQ(all[2], R"({"event":"shortcut","action":"install-failed","action_id":"restoreLastPin","combination":"Alt+2","error":{"kind":"busy","desc":true}})");
  EXPECT_EQ(all[3], R"({"event":"shortcut","action":"install","bindings":"capture=Alt+1 pinFromClipboard=Alt+W restoreLastPin=none closeAllPins=Alt+4 toggleAllPins=Alt+3 openSettings=Alt+5"})");
  // The set in force drops the binding that failed, while the preferences keep what the user
  // chose. The menu follows the set in force and so shows no key for this item.
  EXPECT_EQ(app_.data.core.shortcuts.get().bindings[2], std::nullopt);
  EXPECT_EQ(app_.data.core.prefs.get().shortcuts.bindings[2], "Alt+2");
  EXPECT_EQ(desktop_.tray->item("restore-pin")->accelerator, std::nullopt);
  EXPECT_EQ(calls_.front(), "hint i18n:hint.shortcut.register#Alt+2 is already in use by another program");
}

// One bad line among good ones: the good lines stay, and the user hears once which setting is back at
// its default.
TEST_F(SetupStepsTest, ABadLineOfTheSettingsFileIsToldOnceAndTheOtherLinesStay) {
  write_settings("version=4\nlaunchAtLogin=maybe\ncopyAs=jpeg\nlanguage=zh-CN\nshortcut.capture=Ctrl+Shift+S\n");
  ASSERT_TRUE(setup_app(app_, context_));
  const Prefs prefs = app_.data.core.prefs.get();
  EXPECT_FALSE(prefs.launch_at_login);
  EXPECT_EQ(prefs.copy_as, CopyAs::Jpeg);
  EXPECT_EQ(prefs.language, UiLanguage::ZhCn);
  EXPECT_EQ(prefs.shortcuts.bindings[0], "Ctrl+Shift+S");
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "hint i18n:hint.prefs.reset?setting=launchAtLogin"), 1)
      << ::testing::PrintToString(calls_);
  EXPECT_NE(log().find(R"("event":"prefs-trouble","problem":"配置文件有读不懂的行，这几项用默认值：第 2 行的开关读不出来)"),
            std::string::npos)
      << log();
}

// alt+1 and Alt+1 have the same canonical form, so slots 0 and 5 collide and the whole loaded set
// is replaced, not just one slot. The preferences still hold the loaded text.
TEST_F(SetupStepsTest, ALoadedSetThatFailsTheCheckGivesWayToTheDefaults) {
  write_settings("version=4\nshortcut.openSettings=alt+1\nshortcut.capture=Alt+1\n");
  ASSERT_TRUE(setup_app(app_, context_));
  const auto all = lines();
  EXPECT_EQ(all[1], R"({"event":"shortcut","action":"plan","ok":false,"error":{"kind":"other","desc":true}})");
  EXPECT_EQ(all[2], R"({"event":"shortcut","action":"declared","bindings":")" + kDefaultBindings + R"("})");
  EXPECT_EQ(app_.data.core.shortcuts.get(), make_default_shortcuts());
  EXPECT_EQ(app_.data.core.prefs.get().shortcuts.bindings[5], "alt+1");
}

TEST_F(SetupStepsTest, ATrayThatCannotBeBuiltStopsSetUpThere) {
  // A failed binding is planted so that there would be something to report. That report comes
  // after the tray step, so its absence shows that set-up stopped in time.
  desktop_.hotkeys->take("Alt+2");
  desktop_.tray->fail_create("no tray");
  EXPECT_EQ(setup_app(app_, context_), Status(fail("no tray")));
  EXPECT_TRUE(calls_.empty());  // no failure report, no tour, no overlay
  EXPECT_EQ(log().find("install"), std::string::npos);
  EXPECT_EQ(log().find(R"("event":"update")"), std::string::npos);
  // That a thread was not started can only be seen by waiting a little, so this check costs its
  // full 50 milliseconds.
  EXPECT_EQ(checker_done_.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
}

// No notification area shows the tray: logged at start; the tour and the guide say the way in.
// (With a host, the first start's log above has no such line.)
TEST_F(SetupStepsTest, AMissingTrayHostIsLogged) {
  desktop_.tray->set_host_present(false);
  ASSERT_TRUE(setup_app(app_, context_));
  EXPECT_NE(log().find(R"("event":"tray","action":"host","present":false})"), std::string::npos) << log();
  EXPECT_EQ(calls_, (std::vector<std::string>{"tour", "capture window 0 at cursor"}));
}

TEST_F(SetupStepsTest, AConfiguredUpdateServiceAndASeenTour) {
  write_settings("version=4\ntourSeen=true\nautoCheckUpdates=true\n");
  // User name, port and path are present so that the log line below proves they are dropped. The
  // host now comes from this address and not from the update_host_name double.
  manifest_url_ = "https://user@updates.example.com:8443/updates/stable/linux/x86_64/latest.json";
  ASSERT_TRUE(setup_app(app_, context_));
  EXPECT_EQ(lines().back(),
            R"({"event":"update","action":"service","configured":true,"auto":true,"test":false,"host":"updates.example.com"})");
  EXPECT_EQ(app_.data.settings.update_status.get().kind, settings::UpdateStatusKind::Idle);
  EXPECT_TRUE(app_.data.settings.update_times.get().auto_checks_on);
  EXPECT_EQ(calls_, std::vector<std::string>{"capture window 0 at cursor"});
}

TEST_F(SetupStepsTest, StepsWhoseSubsystemIsMissingAreLoggedAndSkipped) {
  // Empties the object the app already refers to, so every service is missing at once. The list
  // below also fixes the order in which the steps ask for theirs.
  services_ = tovenix::testing::ServiceDoubles{};
  ASSERT_TRUE(setup_app(app_, context_));
  std::vector<std::string> missing;
  for (const std::string& line : lines()) {
    if (line.find("unavailable") != std::string::npos) missing.push_back(line);
  }
  EXPECT_EQ(missing, (std::vector<std::string>{
                         R"({"event":"unavailable","service":"show_tour_window_on_main"})",
                         R"({"event":"unavailable","service":"build_update_manifest_url"})",
                         R"({"event":"unavailable","service":"run_update_checker"})",
                         R"({"event":"unavailable","service":"show_capture_window"})",
                     }));
  EXPECT_NE(log().find(R"("configured":false,"auto":false,"test":false,"host":"")"), std::string::npos);
}

TEST(SetupUrlHost, TakesTheHostOfAnAddress) {
  EXPECT_EQ(url_host("https://updates.example.com/a/b.json"), "updates.example.com");
  // The user part ends at the @, the port is cut off, and a query ends the host even with no slash
  // before it.
  EXPECT_EQ(url_host("https://u:p@h.example:443?x"), "h.example");
  // The brackets stay, and the colons inside them are not taken for the start of a port.
  EXPECT_EQ(url_host("https://[::1]:8443/x"), "[::1]");
  EXPECT_EQ(url_host("not an address"), "");
}

}  // namespace
}  // namespace tovenix::core
