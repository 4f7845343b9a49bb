// The document, tour and guide commands and windows on the in-memory desktop.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "core/app_fixture.h"
#include "core/dispatcher.h"
#include "core/prefs.h"
#include "core/window_reveal.h"
#include "docs/docs_commands.h"
#include "docs/docs_host.h"
#include "docs/install.h"

namespace tovenix::docs {
namespace {

namespace fs = std::filesystem;

// Runs the docs commands and the host against the in-memory desktop. A test plays the pages
// itself: call() sends what a page would send, and core::view_ready says that a page has something
// to show. Results are read back from the shell's window states, its emitted events and the log.
class DocsHostTest : public core::testing::AppFixture {
 protected:
  DocsHostTest() {
    // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(desktop_.shell->start({}));
    desktop_.shell->set_monitors({{"M", 0, 0, 1366, 768, 1}});
    // The folder has to exist first, as opening an ofstream does not create it. The blank lines
    // around the text let a test see that the file reaches the record untouched.
    fs::create_directories(temp_.path() / "licenses");
    std::ofstream(temp_.path() / "licenses" / "THIRD-PARTY-LICENSES.txt") << "\nlibfoo: MIT\n\n";
    EXPECT_TRUE(add_docs_commands(registry_, host_));
    // Saving goes to the test's own folder, where a test can load the file again or make the write
    // fail.
    app_.data.core.prefs.lock()->config_path = temp_.path() / "settings.conf";
  }

  // Dispatches as the page of `label` and pumps the main loop until the answer is there, so commands
  // that run as tasks can wait on the main thread.
  platform::CommandReply call(std::string name, std::string args, std::string label) {
    // Shared with the reply callback, which may still run after call() has given up and returned;
    // locals captured by reference would be gone by then.
    auto answer = std::make_shared<std::optional<platform::CommandReply>>();
    auto mutex = std::make_shared<std::mutex>();
    core::dispatch_command(app_, registry_, {std::move(name), std::move(args), std::move(label)},
                           [answer, mutex](platform::CommandReply reply) {
                             // The reply may arrive on a task's thread while the loop below looks
                             // at the answer.
                             std::lock_guard lock(*mutex);
                             *answer = std::move(reply);
                           });
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < deadline;) {
      desktop_.main_loop->pump();
      // Taken only after the pump: a reply delivered inside pump() locks the same mutex on this
      // thread, and std::mutex cannot be locked twice by one thread.
      std::lock_guard lock(*mutex);
      if (*answer) return **answer;
    }
    // ADD_FAILURE does not stop the test, so the caller still needs a reply to go on with.
    ADD_FAILURE() << "no answer";
    return platform::CommandReply::error("no answer");
  }

  // The body is pasted in as raw JSON, so a text needs its own quotes, as in R"("Body")", and the
  // default is a JSON null. Id and source are not escaped either.
  static std::string request(std::string_view id, std::string_view from, std::string_view body = "null") {
    return R"({"request":{"id":")" + std::string(id) + R"(","from":")" + std::string(from) +
           R"(","title":null,"lang":"en","region":null,"version":"1","effective":null,"body":)" + std::string(body) +
           "}}";
  }

  // Stands in for a window that asks for a document or guide. A failed ASSERT here leaves only
  // this helper, and the test goes on.
  void make_window(const std::string& label, std::int32_t x = 0, std::int32_t y = 0) {
    platform::WindowOptions options;
    options.label = label;
    options.x = x;
    options.y = y;
    ASSERT_TRUE(desktop_.shell->create_window(options));
  }

  // Shown with its pixels: a window waiting for its page is mapped unseen, so that the page renders.
  bool on_screen(std::string_view label) const {
    // A window that does not exist counts as not on the screen.
    const auto state = desktop_.shell->window_state(label);
    return state && state->visible && !state->invisible;
  }

  // Gives the target of each event of that name in the order sent, with "*" for one sent to no
  // single window. Events pile up over the whole test, so the counts in the tests include earlier
  // openings.
  std::vector<std::string> events_named(std::string_view name) const {
    std::vector<std::string> found;
    for (const auto& [target, event] : desktop_.shell->emissions()) {
      if (event.event == name) found.push_back(target.value_or("*"));
    }
    return found;
  }

  core::CommandRegistry registry_;
  // The second argument is the folder that holds "licenses". The base class is built before this
  // member, so app_ and temp_ are ready for it.
  DocsHost host_{app_, temp_.path()};
};

// The tour, the guide and the document window at a desktop scale of 1, 1.5 (through the DPI) and 2
// (through the toolkit's window scale): each is its logical size times the scale, and its page is laid
// out at the same scale, so that its page pixels are the logical ones.
TEST_F(DocsHostTest, EachHelpWindowIsItsLogicalSizeAtEveryScale) {
  struct Window {
    std::string_view label;
    int width, height;
  };
  constexpr Window kWindows[] = {{"onboarding", 720, 480}, {"user-guide", 720, 560}, {"doc", 720, 520}};
  for (const platform::ToolkitScale toolkit : {platform::ToolkitScale{1, 1.0}, platform::ToolkitScale{1, 1.5},
                                               platform::ToolkitScale{2, 1.0}}) {
    const double scale = platform::desktop_scale(toolkit);
    SCOPED_TRACE(scale);
    // The host reuses a window that exists, which would keep the size of the previous scale. Each
    // one is closed so that the next round creates it afresh.
    for (const Window& w : kWindows) {
      if (desktop_.shell->has_window(w.label)) {
        ASSERT_TRUE(desktop_.shell->close(w.label));
      }
    }
    // Closed as well, since make_window creates it again under the same label in every round.
    if (desktop_.shell->has_window("settings")) {
      ASSERT_TRUE(desktop_.shell->close("settings"));
    }
    // Scale and monitor are set before any window opens, because sizes are checked as created. At
    // scale 2 the monitor is 1366 x 768 logical pixels, still large enough for all three windows.
    desktop_.shell->set_toolkit_scale(toolkit);
    desktop_.shell->set_monitors({{"M", 0, 0, 2732, 1536, scale}});
    host_.show_tour_window();
    host_.show_user_guide_window(std::nullopt);
    make_window("settings");
    ASSERT_EQ(call("open_doc", request("user-agreement", "settings", R"("Body")"), "settings").body, "null");
    for (const Window& w : kWindows) {
      const auto state = desktop_.shell->window_state(w.label);
      ASSERT_TRUE(state) << w.label;
      // At 1.5 the tour's 720 x 480 becomes 1080 x 720. Every product here is whole, so the casts
      // drop nothing.
      EXPECT_EQ(std::pair(state->width, state->height),
                std::pair(static_cast<int>(w.width * scale), static_cast<int>(w.height * scale)))
          << w.label;
      EXPECT_DOUBLE_EQ(state->page_scale, scale) << w.label;
      EXPECT_DOUBLE_EQ(*desktop_.shell->page_zoom(w.label), platform::page_zoom(toolkit, 0)) << w.label;
    }
  }
}

TEST_F(DocsHostTest, OpenDocRefusesAWindowThatIsNotTheNamedSourceAndChangesNothing) {
  make_window("onboarding");
  // The request names settings but comes from the tour's page; the label of the calling window
  // decides, not what the page claims.
  auto reply = call("open_doc", request("user-agreement", "settings", R"("Text")"), "onboarding");
  EXPECT_EQ(reply.body, "document source window does not match the caller");
  // Caller and source agree this time, so only the source itself can be the reason for the
  // refusal.
  auto from_other = call("open_doc", request("user-agreement", "capture", R"("Text")"), "capture");
  EXPECT_EQ(from_other.body, "unknown document source: capture");
  EXPECT_FALSE(desktop_.shell->has_window("doc"));
  // A null answer means no record was kept, so a refused request leaves nothing behind for a later
  // document window to read.
  EXPECT_EQ(call("doc_read", "{}", "doc").body, "null");
}

TEST_F(DocsHostTest, OpenDocShowsTheRecordThenReusesTheWindowForTheNext) {
  make_window("settings");
  // No body is sent, so the text comes from the licence file written in the constructor.
  EXPECT_EQ(call("open_doc", request("third-party-licenses", "settings"), "settings").body, "null");
  core::view_ready(app_, "doc");
  auto state = desktop_.shell->window_state("doc");
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->visible && state->transparent && !state->decorations && !state->keep_above);
  EXPECT_EQ(call("doc_read", "{}", "doc").body,
            R"({"id":"third-party-licenses","from":"settings","title":"Third-party licenses","lang":"en",)"
            R"("region":null,"version":"1","effective":null,"ready":true,"body":"\nlibfoo: MIT\n\n"})");
  // A blank body still opens the document: the record replaces the licences and reads as not ready
  // with a null body, rather than leaving the old text in place.
  EXPECT_EQ(call("open_doc", request("privacy-policy", "settings", R"("  ")"), "settings").body, "null");
  EXPECT_NE(call("doc_read", "{}", "doc").body.find(R"("ready":false,"body":null)"), std::string::npos);
  // The page is told at every opening, the one that creates the window included.
  EXPECT_EQ(events_named("doc-open").size(), 2u);
  EXPECT_EQ(log_with(R"("event":"doc")").size(), 4u);  // create, open, reuse, open
  EXPECT_EQ(log_with(R"("action":"reuse")").size(), 1u);
}

TEST_F(DocsHostTest, ADocumentFromTheTourOpensNextToItAndOnTop) {
  make_window("onboarding", 1300, 700);
  EXPECT_EQ(call("open_doc", request("user-agreement", "onboarding", R"("Body")"), "onboarding").body, "null");
  auto state = desktop_.shell->window_state("doc");
  ASSERT_TRUE(state);
  // 1300 + 56 and 700 + 56 would push the window off the 1366 x 768 monitor, so it is held at 1366
  // - 720 = 646 and 768 - 520 = 248.
  EXPECT_EQ(std::pair(state->x, state->y), std::pair(646, 248));
  EXPECT_TRUE(state->keep_above);
}

// Without a placement point the window opens in the middle of the monitor of the window that asked,
// the first time; shown again, it stays where the user left it.
TEST_F(DocsHostTest, ADocumentFromSettingsIsCentredOnItsMonitorAndKeepsItsPlaceWhenReused) {
  desktop_.shell->set_monitors({{"L", 0, 0, 1366, 768, 1}, {"R", 1366, 0, 1920, 1080, 1}});
  // x = 1500 lies on the right monitor, which starts at 1366, so the document must be centred
  // there and not on the first monitor.
  make_window("settings", 1500, 100);
  ASSERT_EQ(call("open_doc", request("user-agreement", "settings", R"("Body")"), "settings").body, "null");
  core::view_ready(app_, "doc");
  auto state = desktop_.shell->window_state("doc");
  ASSERT_TRUE(state);
  // That is 1366 + 600 = 1966 and 280.
  EXPECT_EQ(std::pair(state->x, state->y), std::pair(1366 + (1920 - 720) / 2, (1080 - 520) / 2));
  EXPECT_FALSE(state->keep_above);

  ASSERT_TRUE(desktop_.shell->place("doc", 1716, 40));  // the user drags it
  // Going back hides the window without closing it, which is why its dragged position can outlast
  // the next opening.
  ASSERT_EQ(call("doc_back", "{}", "doc").body, "null");
  ASSERT_EQ(call("open_doc", request("privacy-policy", "settings", R"("Body")"), "settings").body, "null");
  core::view_ready(app_, "doc");
  state = desktop_.shell->window_state("doc");
  EXPECT_TRUE(state->visible);
  EXPECT_EQ(std::pair(state->x, state->y), std::pair(1716, 40));
}

// A document window shown again for another document stays hidden until its page has been told of it,
// has read it and says it shows it: it never shows the document of the last opening first.
TEST_F(DocsHostTest, AReusedDocumentWindowShowsOnlyOnceItsPageHasTheNewDocument) {
  make_window("settings");
  ASSERT_EQ(call("open_doc", request("third-party-licenses", "settings"), "settings").body, "null");
  EXPECT_FALSE(on_screen("doc")) << "a fresh page has nothing to show yet";
  core::view_ready(app_, "doc");
  EXPECT_TRUE(on_screen("doc"));
  ASSERT_EQ(call("doc_back", "{}", "doc").body, "null");

  ASSERT_EQ(call("open_doc", request("user-agreement", "settings", R"("Agreement")"), "settings").body, "null");
  EXPECT_FALSE(on_screen("doc")) << "the page still shows the licences";
  // One event from the first opening and one from this one, already sent while the window is still
  // hidden. Showing first would flash the licences.
  EXPECT_EQ(events_named("doc-open").size(), 2u) << "the page is told before the window shows";
  EXPECT_NE(call("doc_read", "{}", "doc").body.find(R"("body":"Agreement")"), std::string::npos);
  core::view_ready(app_, "doc");
  EXPECT_TRUE(on_screen("doc"));
  EXPECT_TRUE(desktop_.shell->window_state("doc")->focused);

  // Switched while on the screen, the window stays there and its page changes in place.
  ASSERT_EQ(call("open_doc", request("privacy-policy", "settings", R"("Policy")"), "settings").body, "null");
  EXPECT_TRUE(on_screen("doc"));

  // Gone back before the page was ready: the show it waited for is dropped.
  ASSERT_EQ(call("doc_back", "{}", "doc").body, "null");
  ASSERT_EQ(call("open_doc", request("user-agreement", "settings", R"("Agreement")"), "settings").body, "null");
  ASSERT_EQ(call("doc_back", "{}", "doc").body, "null");
  // The page's answer comes late, after the user went back. If the pending show were kept, the
  // window would pop up again by itself.
  core::view_ready(app_, "doc");
  EXPECT_FALSE(desktop_.shell->window_state("doc")->visible);
}

TEST_F(DocsHostTest, TheGuideFromTheTrayIsCentredOnTheMonitorUnderThePointer) {
  desktop_.shell->set_monitors({{"L", 0, 0, 1366, 768, 1}, {"R", 1366, 0, 1920, 1080, 1}});
  // The shell and the display each have their own list of monitors, so both are given the same
  // layout; the pointer is set on the display.
  desktop_.display->add_monitor({.handle = 1, .left = 0, .top = 0, .width = 1366, .height = 768});
  desktop_.display->add_monitor({.handle = 2, .left = 1366, .top = 0, .width = 1920, .height = 1080});
  // Close to the bottom edge of the right monitor. It only picks the monitor: the guide goes to
  // the middle, at 1966 and 260, and not to the pointer.
  desktop_.display->set_pointer(platform::ScreenPoint{2000, 1070});
  host_.show_user_guide_window(std::nullopt);
  auto state = desktop_.shell->window_state("user-guide");
  ASSERT_TRUE(state);
  EXPECT_EQ(std::pair(state->x, state->y), std::pair(1366 + (1920 - 720) / 2, (1080 - 560) / 2));
  EXPECT_FALSE(state->keep_above);
}

TEST_F(DocsHostTest, GoingBackHidesTheDocumentAndShowsItsSource) {
  // With no document opened yet, going back is still answered normally and logged with an empty
  // source.
  EXPECT_EQ(call("doc_back", "{}", "doc").body, "null");
  EXPECT_EQ(log_with(R"("action":"back","source":"")").size(), 1u);

  make_window("settings");
  ASSERT_EQ(call("open_doc", request("user-agreement", "settings", R"("Body")"), "settings").body, "null");
  // Hidden first, so that finding it visible below can only come from going back.
  ASSERT_TRUE(desktop_.shell->hide("settings"));
  // The user's close request is handled as going back: the window is hidden and not destroyed, and
  // its record can still be read afterwards.
  desktop_.shell->user_closes("doc");
  EXPECT_TRUE(desktop_.shell->has_window("doc"));
  EXPECT_FALSE(desktop_.shell->window_state("doc")->visible);
  EXPECT_TRUE(desktop_.shell->window_state("settings")->visible);
  EXPECT_EQ(log_with(R"("action":"close-requested","handled":"back")").size(), 1u);
  EXPECT_EQ(log_with(R"("action":"show-source","source":"settings")").size(), 1u);
  EXPECT_NE(call("doc_read", "{}", "doc").body.find(R"("body":"Body")"), std::string::npos);
}

// The tour opens in the middle of the monitor under the pointer, whatever else is on the screen, and
// shows once its page has something to show.
TEST_F(DocsHostTest, TheTourOpensCentredOnTheMonitorUnderThePointerOnceItsPageIsReady) {
  desktop_.shell->set_monitors({{"L", 0, 0, 1366, 768, 1}, {"R", 1366, 0, 1920, 1080, 1}});
  desktop_.display->add_monitor({.handle = 1, .left = 0, .top = 0, .width = 1366, .height = 768});
  desktop_.display->add_monitor({.handle = 2, .left = 1366, .top = 0, .width = 1920, .height = 1080});
  desktop_.display->set_pointer(platform::ScreenPoint{1400, 20});
  // It stands at 1966, 300, exactly where the tour is expected, so a placement that steps aside
  // for other windows would fail here.
  make_window("other", 1366 + 600, 300);  // a window in the middle of the screen
  host_.show_tour_window();
  auto state = desktop_.shell->window_state("onboarding");
  ASSERT_TRUE(state);
  EXPECT_EQ(std::pair(state->x, state->y), std::pair(1366 + (1920 - 720) / 2, (1080 - 480) / 2));
  EXPECT_FALSE(on_screen("onboarding"));
  EXPECT_FALSE(state->focused);
  core::view_ready(app_, "onboarding");
  EXPECT_TRUE(on_screen("onboarding"));
  EXPECT_TRUE(desktop_.shell->window_state("onboarding")->focused);
}

TEST_F(DocsHostTest, ClosingTheTourMarksItSeenOnceAndHidesIt) {
  host_.show_tour_window();
  core::view_ready(app_, "onboarding");
  EXPECT_TRUE(desktop_.shell->window_state("onboarding")->visible);
  // The page marks the tour seen before the window is closed, so the close finds it done and logs
  // "already" instead of a second plain "seen".
  EXPECT_EQ(call("mark_tour_seen", "{}", "onboarding").body, "null");
  desktop_.shell->user_closes("onboarding");
  EXPECT_FALSE(desktop_.shell->window_state("onboarding")->visible);
  EXPECT_TRUE(app_.data.core.prefs.lock()->tour_seen);
  // Read back from the file, to show that the mark was saved and not just set in memory.
  EXPECT_TRUE(core::load_prefs(temp_.path() / "settings.conf").tour_seen);
  EXPECT_EQ(log_with(R"("event":"tour")"),
            (std::vector<std::string>{R"({"event":"tour","action":"open","created":true})",
                                      R"({"event":"tour","action":"seen"})",
                                      R"({"event":"tour","action":"close-requested"})",
                                      R"({"event":"tour","action":"seen","already":true})"}));
  // The window from before is reused, hence "created":false, and its page is told to start over.
  // The first opening sent no reset, so the count is one.
  host_.show_tour_window();
  EXPECT_EQ(events_named("tour-reset").size(), 1u);
  EXPECT_EQ(log_with(R"("created":false)").size(), 1u);
}

TEST_F(DocsHostTest, ATourThatCannotBeRecordedAsSeenStaysUnseen) {
  // A file where the settings folder should be: the write fails (also for root, which ignores modes).
  std::ofstream(temp_.path() / "not-a-folder") << "x";
  app_.data.core.prefs.lock()->config_path = temp_.path() / "not-a-folder" / "settings.conf";
  host_.show_tour_window();
  desktop_.shell->user_closes("onboarding");
  // The window hides even though saving failed; the user is not held in the tour by a disk
  // problem.
  EXPECT_FALSE(desktop_.shell->window_state("onboarding")->visible);
  // The mark in memory agrees with the disk: left true, it would claim something that the next
  // start could not find in the file.
  EXPECT_FALSE(app_.data.core.prefs.lock()->tour_seen);
  EXPECT_TRUE(app_.data.core.prefs.lock()->save_problem);
  EXPECT_EQ(log_with(R"("action":"seen","ok":false)").size(), 1u);
}

TEST_F(DocsHostTest, RecordTourStateLogsAnUnsignedPageOnly) {
  EXPECT_EQ(call("record_tour_state", R"({"action":"next","page":3})", "onboarding").body, "null");
  EXPECT_EQ(log_with(R"("event":"tour")"), (std::vector<std::string>{R"({"event":"tour","action":"next","page":3})"}));
  // A value below the range, a fraction, and 2^32, which is one more than a 32-bit unsigned number
  // can hold.
  for (const char* page : {"-1", "1.5", "4294967296"}) {
    auto reply = call("record_tour_state", std::string(R"({"action":"next","page":)") + page + "}", "onboarding");
    EXPECT_EQ(reply.kind, platform::CommandReply::Kind::Error) << page;
  }
  // Still the one line from the accepted call: a refused page number is not logged.
  EXPECT_EQ(log_with(R"("event":"tour")").size(), 1u);
}

TEST_F(DocsHostTest, TheGuideOpensNextToTheTourAndResetsOnlyAfterAHide) {
  make_window("onboarding", 100, 50);
  EXPECT_EQ(call("open_user_guide", "{}", "onboarding").body, "null");
  core::view_ready(app_, "user-guide");
  auto state = desktop_.shell->window_state("user-guide");
  ASSERT_TRUE(state);
  // The tour's position plus 56 each way, with room to spare on the monitor.
  EXPECT_EQ(std::pair(state->x, state->y), std::pair(156, 106));
  EXPECT_TRUE(state->keep_above);
  EXPECT_EQ(state->title, "Tovenix User Guide");
  EXPECT_TRUE(events_named("guide-reset").empty());

  // A guide that is already visible keeps the reader's place, so no reset is sent. Opened without
  // a source it also stops staying above the other windows.
  host_.show_user_guide_window(std::nullopt);  // from the tray, while shown
  EXPECT_TRUE(events_named("guide-reset").empty());
  EXPECT_FALSE(desktop_.shell->window_state("user-guide")->keep_above);

  // The tour is hidden and then named as the source, so its return to the screen below must come
  // from closing the guide.
  ASSERT_TRUE(desktop_.shell->hide("onboarding"));
  host_.show_user_guide_window(std::string("onboarding"));
  desktop_.shell->user_closes("user-guide");
  EXPECT_FALSE(desktop_.shell->window_state("user-guide")->visible);
  EXPECT_TRUE(desktop_.shell->window_state("onboarding")->visible);
  // The guide was hidden in between, so this opening resets the page and waits for view_ready
  // before it shows, as a reused document window does.
  host_.show_user_guide_window(std::nullopt);
  EXPECT_EQ(events_named("guide-reset").size(), 1u);
  EXPECT_FALSE(on_screen("user-guide")) << "shown once the page is back at the top";
  core::view_ready(app_, "user-guide");
  EXPECT_TRUE(on_screen("user-guide"));
  EXPECT_EQ(log_with(R"("action":"hide","by":"close-requested")").size(), 1u);
}

// The guide's title follows the interface language; a change makes no guide window of its own.
TEST_F(DocsHostTest, ALanguageChangeRetitlesAnOpenGuide) {
  // The lock is a temporary that ends with this statement, so it is not held while
  // language_changed() runs.
  app_.data.core.prefs.lock()->language = core::UiLanguage::ZhCn;
  host_.language_changed();
  EXPECT_FALSE(desktop_.shell->has_window("user-guide"));

  // No settings window exists in this test; the guide opens all the same.
  EXPECT_EQ(call("open_user_guide", "{}", "settings").body, "null");
  EXPECT_EQ(desktop_.shell->window_state("user-guide")->title, "Tovenix 使用说明");
  app_.data.core.prefs.lock()->language = core::UiLanguage::En;
  host_.language_changed();
  EXPECT_EQ(desktop_.shell->window_state("user-guide")->title, "Tovenix User Guide");
}

// The licences are found beside the executable in the build tree and under share/tovenix of an install
// prefix (where `cmake --install` puts them).
TEST(ResourceFolder, IsTheBuildTreeOrTheInstallPrefix) {
  tovenix::testing::TempDir temp;
  auto put_licences = [](const fs::path& folder) {
    fs::create_directories(folder / "licenses");
    std::ofstream(folder / "licenses" / "THIRD-PARTY-LICENSES.txt") << "libfoo: MIT\n";
  };
  const fs::path build = temp.path() / "build" / "src";
  const fs::path prefix = temp.path() / "prefix";
  // Three layouts: a build folder with the licences right beside the executable, a prefix with
  // them under share/tovenix, and a bare bin with none.
  put_licences(build);
  put_licences(prefix / "share" / "tovenix");
  fs::create_directories(prefix / "bin");
  fs::create_directories(temp.path() / "bare" / "bin");

  EXPECT_EQ(find_resource_folder(build), build);
  // The search starts from bin, which has no licences of its own, and finds them at
  // ../share/tovenix.
  EXPECT_EQ(find_resource_folder(prefix / "bin"), prefix / "share" / "tovenix");
  // With neither place filled the answer is nullopt, not a folder that lacks the file.
  EXPECT_EQ(find_resource_folder(temp.path() / "bare" / "bin"), std::nullopt);
}

}  // namespace
}  // namespace tovenix::docs
