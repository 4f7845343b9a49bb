// The update commands a settings page calls outside the update panel's own flow: switching the automatic
// checks, and confirming a download when nothing, or nothing that can be fetched, is offered.

#include <gtest/gtest.h>

#include <fstream>

#include "core/prefs.h"
#include "settings_fixture.h"

namespace tovenix::settings {
namespace {

using platform::CommandReply;
using testing::contains;

// Checks that switching the automatic checks changes the reply, the preferences, the schedule, the
// file and the log together, or none of the settings when the save fails. The download tests
// further down write an offer straight into the shared state without running a check, then confirm
// it and look for traces of a started download. Both groups use the default update configuration.
class AutoCheckUpdates : public testing::SettingsFixture {};

TEST_F(AutoCheckUpdates, SavesTheSettingAndSwitchesTheChecks) {
  // An old problem is planted so that the successful save can be seen to clear it.
  app_.data.core.prefs.lock()->save_problem = "earlier trouble";

  auto reply = call("set_auto_check_updates", R"({"enabled":true})");
  ASSERT_EQ(reply.kind, CommandReply::Kind::Json) << reply.body;
  EXPECT_TRUE(contains(reply.body, R"("autoCheckUpdates":true)")) << reply.body;
  core::Prefs now = app_.data.core.prefs.get();
  EXPECT_TRUE(now.auto_check_updates);
  EXPECT_FALSE(now.save_problem);
  EXPECT_TRUE(app_.data.settings.update_times.get().auto_checks_on);
  EXPECT_TRUE(core::load_prefs(conf()).auto_check_updates);
  // Comparing the whole list proves both the exact text and that one line was written. The helper
  // cuts off whatever stands before the event field, which makes an exact match possible.
  EXPECT_EQ(log_with(R"("action":"auto")"),
            std::vector<std::string>{R"({"event":"update","action":"auto","ok":true,"value":true})"});

  reply = call("set_auto_check_updates", R"({"enabled":false})");
  EXPECT_TRUE(contains(reply.body, R"("autoCheckUpdates":false)")) << reply.body;
  EXPECT_FALSE(app_.data.settings.update_times.get().auto_checks_on);
  EXPECT_FALSE(core::load_prefs(conf()).auto_check_updates);
}

TEST_F(AutoCheckUpdates, AFailedSaveKeepsEverythingAsItWas) {
  break_saves();
  auto reply = call("set_auto_check_updates", R"({"enabled":true})");
  ASSERT_EQ(reply.kind, CommandReply::Kind::Error);
  // Finding the text at position 0 makes this a test of how the message starts. It says the
  // configuration folder could not be created, since a file has its name.
  EXPECT_EQ(reply.body.rfind("建配置目录失败：", 0), 0u) << reply.body;
  core::Prefs now = app_.data.core.prefs.get();
  EXPECT_FALSE(now.auto_check_updates);
  // The preferences remember the same text the page was given, while the setting and the schedule
  // stay off.
  EXPECT_EQ(now.save_problem, reply.body);
  EXPECT_FALSE(app_.data.settings.update_times.get().auto_checks_on);
  const auto lines = log_with(R"("action":"auto")");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(contains(lines[0], R"({"event":"update","action":"auto","ok":false,"error":)")) << lines[0];
}

// The fixture's build has no update key, so no download can be fetched.
class UpdateDownload : public testing::SettingsFixture {
 protected:
  // Sets the status alone. The pending update, which a download also needs, stays unset until a
  // test fills it.
  void offer(std::string version) {
    app_.data.settings.update_status.set(UpdateStatus{UpdateStatusKind::Available, std::move(version)});
  }
};

TEST_F(UpdateDownload, WithNothingOfferedItAnswersTheCurrentPanel) {
  EXPECT_EQ(call("confirm_update_download").body, "null");
  EXPECT_FALSE(app_.data.settings.download_running.load());
  // Generation 0 means that no attempt was begun, so the answer came from the panel alone, and no
  // panel is open.
  EXPECT_EQ(app_.data.settings.download_generation.load(), 0u);
}

TEST_F(UpdateDownload, GivesUpWithNoConnectionWhenNothingCanBeFetched) {
  offer("0.4.0");
  for (bool pending : {false, true}) {
    // First the offer has no pending update behind it; then it has one of the same version. Both
    // must end in the same failed panel.
    app_.data.settings.pending_update.set(pending ? std::optional(PendingUpdate{{}, "0.4.0", {}}) : std::nullopt);
    EXPECT_EQ(call("confirm_update_download").body, R"({"kind":"failed","reason":"No connection."})");
    EXPECT_EQ(app_.data.settings.update_panel.get(), (UpdatePanel{UpdatePanelKind::Failed, "No connection.", 0}));
    EXPECT_FALSE(app_.data.settings.download_running.load());
    // No job may stay behind, or a later confirmation could take it for a running download.
    EXPECT_FALSE(app_.data.settings.download_job.get());
  }
  // Each attempt took a generation of its own.
  EXPECT_EQ(app_.data.settings.download_generation.load(), 2u);
}

}  // namespace
}  // namespace tovenix::settings
