// The option setters and restoring the defaults, on the fake desktop: the file first, memory after, and
// the list of what did not go back.

#include "core/commands/language_commands.h"
#include "settings/settings_view.h"
#include "settings/settings_window.h"
#include "settings_fixture.h"

namespace tovenix::settings {
namespace {

using core::testing::expect_error;
using testing::contains;

// Adds nothing to the fixture; it only gives these tests their suite name.
class SettingsCommands : public testing::SettingsFixture {};

// The whole reply is compared as one string, so key order, choice order and labels are all pinned.
// A new option, shortcut or field has to be added here at the same position.
TEST_F(SettingsCommands, StateListsEverythingInThePagesOrder) {
  auto reply = call("settings_state");
  ASSERT_EQ(reply.kind, platform::CommandReply::Kind::Json) << reply.body;
  EXPECT_EQ(reply.body,
            R"({"version":"0.3.0","launchAtLogin":false,"copyAs":"png","copyAsChoices":[{"id":"png","label":"PNG"},)"
            R"({"id":"jpeg","label":"JPEG"},{"id":"webp","label":"WebP"}],"textLayout":"auto","textLayoutChoices":)"
            R"([{"id":"auto","label":"Auto"},{"id":"removeLineBreaks","label":"Remove Line Breaks"},)"
            R"({"id":"preserveLines","label":"Preserve Lines"}],"punctuation":"halfWidth","punctuationChoices":)"
            R"([{"id":"halfWidth","label":"Half-width"},{"id":"fullWidth","label":"Full-width"}],"shortcuts":[)"
            R"({"id":"capture","label":"Capture","keys":"Alt+1"},{"id":"pinFromClipboard","label":"Pin from Clipboard","keys":"Alt+W"},)"
            R"({"id":"restoreLastPin","label":"Restore Last Pin","keys":"Alt+2"},{"id":"closeAllPins","label":"Close All Pins","keys":"Alt+4"},)"
            R"({"id":"toggleAllPins","label":"Show or Hide All Pins","keys":"Alt+3"},{"id":"openSettings","label":"Open Settings","keys":"Alt+5"}],)"
            R"("autoCheckUpdates":false,"updateConfigured":false,"updateStatus":{"kind":"notConfigured","version":null}})");
}

TEST_F(SettingsCommands, OptionSettersSaveTheFileThenAnswerTheState) {
  struct Case {
    const char* command;
    const char* id;
    const char* expect_in_state;
    const char* refused_id;
    const char* refusal;
  };
  // Ids match exactly: upper case or a trailing space is enough for a refusal. The refused id is
  // repeated unchanged in the message, which is why "auto " leaves two spaces there.
  const Case cases[] = {
      {"set_copy_as", "webp", R"("copyAs":"webp")", "PNG", "PNG is not a copy option."},
      {"set_text_layout", "preserveLines", R"("textLayout":"preserveLines")", "auto ", "auto  is not a text layout option."},
      {"set_punctuation", "fullWidth", R"("punctuation":"fullWidth")", "FullWidth", "FullWidth is not a punctuation option."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // The file may not exist in the first round. It then gets the default time, and the second
    // check compares that value with itself if the file is still absent; a refusal that created
    // the file would bring in a real time and fail.
    const auto before = std::filesystem::exists(conf()) ? std::filesystem::last_write_time(conf())
                                                        : std::filesystem::file_time_type{};
    expect_error(call(c.command, std::string(R"({"id":")") + c.refused_id + R"("})"), c.refusal);
    EXPECT_EQ(std::filesystem::exists(conf()) ? std::filesystem::last_write_time(conf()) : before, before);
    auto reply = call(c.command, std::string(R"({"id":")") + c.id + R"("})");
    EXPECT_TRUE(contains(reply.body, c.expect_in_state)) << reply.body;
  }
  // Reading the file again after all three setters shows that a later save keeps what the earlier
  // ones wrote.
  const core::Prefs saved = core::load_prefs(conf());
  EXPECT_EQ(saved.copy_as, core::CopyAs::Webp);
  EXPECT_EQ(saved.text_layout, core::TextLayout::PreserveLines);
  EXPECT_EQ(saved.punctuation, core::Punctuation::FullWidth);
  EXPECT_EQ(log_with(R"("action":"copy-as")").back(), R"({"event":"prefs","action":"copy-as","ok":true,"value":"webp"})");
}

// With saving broken, the setter must answer an error and leave the value in memory as it was. The
// same message is kept in save_problem, and the state reply still shows the old punctuation.
TEST_F(SettingsCommands, AFailedSaveKeepsTheSettingInForce) {
  break_saves();
  auto reply = call("set_punctuation", R"({"id":"fullWidth"})");
  ASSERT_EQ(reply.kind, platform::CommandReply::Kind::Error);
  EXPECT_EQ(app_.data.core.prefs.lock()->punctuation, core::Punctuation::HalfWidth);
  EXPECT_EQ(app_.data.core.prefs.lock()->save_problem, reply.body);
  EXPECT_TRUE(contains(call("settings_state").body, R"("punctuation":"halfWidth")"));
  EXPECT_EQ(log_with(R"("action":"punctuation","ok":false)").size(), 1u);
}

TEST_F(SettingsCommands, RestoringTheSystemPageResetsOptionsAndTheLoginEntry) {
  // An entry equal to the program's own path means launch at login is on, so the restore has
  // something to remove.
  desktop_.login_item->entry = desktop_.login_item->executable;
  ASSERT_EQ(call("set_copy_as", R"({"id":"jpeg"})").kind, platform::CommandReply::Kind::Json);
  // Set directly in memory, so that the restore has to turn automatic checks off again.
  app_.data.settings.update_times.lock()->auto_checks_on = true;
  auto reply = call("restore_defaults", R"({"scope":"system"})");
  EXPECT_TRUE(contains(reply.body, R"("copyAs":"png")")) << reply.body;
  EXPECT_TRUE(contains(reply.body, R"("launchAtLogin":false)"));
  // The restore reply wraps the state object and puts an error beside it; null means that
  // everything in the scope went back.
  EXPECT_TRUE(contains(reply.body, R"(},"error":null})"));
  EXPECT_FALSE(desktop_.login_item->entry);
  EXPECT_FALSE(app_.data.settings.update_times.get().auto_checks_on);
  EXPECT_EQ(log_with(R"("event":"restore")").back(),
            R"({"event":"restore","action":"defaults","scope":"system","ok":true,"left":"none"})");
}

TEST_F(SettingsCommands, RestoreListsWhatDidNotReset) {
  // A binding held by another program cannot be registered: it stays as the user had it.
  register_live();
  ASSERT_EQ(call("set_shortcut", R"({"action":"capture","combination":"Ctrl+Shift+A"})").kind,
            platform::CommandReply::Kind::Json);
  // Alt+1 is the default for Capture, which has just moved to Ctrl+Shift+A. Going back means
  // registering Alt+1 again, and that now fails because another program holds it.
  desktop_.hotkeys->take("Alt+1");
  auto reply = call("restore_defaults", R"({"scope":"shortcuts"})");
  EXPECT_TRUE(contains(reply.body, R"("error":"Some items did not reset: Capture shortcut."})")) << reply.body;
  EXPECT_EQ(app_.data.core.shortcuts.get().bindings[0], "Ctrl+Shift+A");

  // An unreadable login entry is listed first, as not reset.
  desktop_.login_item->read_error = "Tovenix could not read the login entry: Permission denied.";
  // Alt+1 is still taken, so the wider scope reports both leftovers in one message, and the failed
  // read is logged once.
  reply = call("restore_defaults", R"({"scope":"all"})");
  EXPECT_TRUE(contains(reply.body, R"("error":"Some items did not reset: Launch at login, Capture shortcut."})"))
      << reply.body;
  EXPECT_EQ(log_with("restore-read").size(), 1u);

  // An unknown scope is refused as a whole, with its id in the message.
  expect_error(call("restore_defaults", R"({"scope":"everything"})"), "everything is not a settings scope.");
}

TEST_F(SettingsCommands, ALanguageChoiceRetitlesTheSettingsWindow) {
  // set_language has to be registered here before it can be called.
  ASSERT_TRUE(core::add_language_commands(registry_));
  ASSERT_TRUE(desktop_.shell->create_window({.label = "settings", .title = "Settings"}));
  auto reply = call("set_language", R"({"id":"zh-CN"})");
  EXPECT_TRUE(contains(reply.body, R"("language":"zh-CN")")) << reply.body;
  EXPECT_EQ(desktop_.shell->window_state("settings")->title, "设置");
  EXPECT_EQ(log_with(R"("event":"language")").back(),
            R"({"event":"language","action":"set","ok":true,"value":"zh-CN","source":"manual"})");
  // The title follows the saved language: when the save fails, the window keeps the title of the
  // choice still in force.
  break_saves();
  EXPECT_EQ(call("set_language", R"({"id":"en"})").kind, platform::CommandReply::Kind::Error);
  EXPECT_EQ(desktop_.shell->window_state("settings")->title, "设置");
  EXPECT_EQ(log_with(R"("event":"language","action":"set","ok":false)").size(), 1u);
}

TEST_F(SettingsCommands, TheSettingsWindowLeavesTheKeyboardWithAnOpenCapture) {
  ASSERT_TRUE(desktop_.shell->create_window({.label = "capture", .title = "Capture"}));
  ASSERT_TRUE(desktop_.shell->window_state("capture")->focused);
  app_.data.capture.capture_open = true;
  // fetch_add returns the old value, so adding 1 makes the requested generation equal to the
  // counter's new value: starting from 0, both become 1.
  app_.data.settings.settings_slot.lock()->requested_generation = app_.data.settings.settings_generation.fetch_add(1) + 1;
  show_settings_window(app_);
  // The test creates no settings window itself, so show_settings_window has to make one. It must
  // be visible without taking the focus from the capture window.
  ASSERT_TRUE(desktop_.shell->window_state("settings"));
  EXPECT_TRUE(desktop_.shell->window_state("settings")->visible);
  EXPECT_TRUE(desktop_.shell->window_state("capture")->focused);
  EXPECT_FALSE(desktop_.shell->window_state("settings")->focused);
}

// Items are numbers: 0 to 5 are the shortcut bindings by index, 6 is launch at login, 9
// punctuation and 10 automatic update checks. The flag set to true adds item 6, though not in the
// shortcuts scope. Results follow the candidate order, not the numeric one, so the full scope
// lists 9 before 5.
TEST(UnresetItems, ComparedWithTheDefaultsInCandidateOrder) {
  core::Prefs stored;
  stored.punctuation = core::Punctuation::FullWidth;
  // A cleared binding differs from its default too, so it counts as not reset.
  stored.shortcuts.bindings[5].reset();
  EXPECT_EQ(list_unreset_items(RestoreScope::System, stored, true), (std::vector<int>{6, 9}));
  EXPECT_EQ(list_unreset_items(RestoreScope::Shortcuts, stored, true), (std::vector<int>{5}));
  EXPECT_EQ(list_unreset_items(RestoreScope::All, stored, false), (std::vector<int>{9, 5}));
  // The labels come out in the order of the numbers given, and an empty list gives no text at all.
  EXPECT_EQ(describe_unreset_items({6, 0, 10}),
            "Some items did not reset: Launch at login, Capture shortcut, Automatically Check for Updates.");
  EXPECT_FALSE(describe_unreset_items({}));
}

// The second field of the status reaches the page only for the kinds that carry a version. For a
// failure it holds a reason instead, so "rejected-channel" must come out as a null version.
TEST(SettingsStateJson, UpdateStatusShowsOnlyKindAndVersion) {
  struct Case {
    UpdateStatus status;
    const char* json;
  };
  const Case cases[] = {
      {{UpdateStatusKind::UpToDate, "0.3.0"}, R"("updateConfigured":true,"updateStatus":{"kind":"upToDate","version":"0.3.0"}})"},
      {{UpdateStatusKind::Available, "0.4.0"}, R"("updateConfigured":true,"updateStatus":{"kind":"available","version":"0.4.0"}})"},
      {{UpdateStatusKind::Failed, "rejected-channel"}, R"("updateConfigured":true,"updateStatus":{"kind":"failed","version":null}})"},
      {{UpdateStatusKind::Offline, ""}, R"("updateStatus":{"kind":"offline","version":null}})"},
      {{UpdateStatusKind::Checking, ""}, R"("updateStatus":{"kind":"checking","version":null}})"},
  };
  for (const Case& c : cases) {
    const std::string json = settings_state_json(make_settings_view("0.3.0", {}, {}, c.status, false));
    // The update status closes the state object, so comparing the end of the text is enough and
    // leaves the other settings out of it.
    EXPECT_TRUE(json.ends_with(c.json)) << json;
  }
}

}  // namespace
}  // namespace tovenix::settings
