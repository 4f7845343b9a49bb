// The shortcut setters, the recording hold and the launch-at-login switch, on the fake desktop.

#include <algorithm>

#include "settings/login_entry.h"
#include "settings/shortcut_commands.h"
#include "settings_fixture.h"

namespace tovenix::settings {
namespace {

using core::testing::expect_error;
using testing::contains;

// Sends each command by name, as a page would, and compares its traces: the reply, the
// combinations the fake desktop holds, the bindings in memory, settings.conf and the operations
// log. Every test on this class starts with the live bindings registered, so pressing a default
// combination shows whether it is still held. The two plain tests need no desktop: they check how
// stored and live bindings are merged and how login entry paths are normalised.
class ShortcutCommands : public testing::SettingsFixture {
 protected:
  ShortcutCommands() { register_live(); }
  // The action is quoted here, but the combination goes in as raw JSON, so callers pass its quotes
  // themselves.
  platform::CommandReply set(std::string action, std::string combination_json) {
    return call("set_shortcut", R"({"action":")" + action + R"(","combination":)" + combination_json + "}", "settings");
  }
};

TEST_F(ShortcutCommands, ANewBindingIsRegisteredSavedAndShown) {
  auto reply = set("capture", R"("Ctrl+Shift+S")");
  EXPECT_TRUE(contains(reply.body, R"({"id":"capture","label":"Capture","keys":"Ctrl+Shift+S"})")) << reply.body;
  EXPECT_TRUE(desktop_.hotkeys->press("Ctrl+Shift+S"));
  // The old combination must be released, otherwise both would start a capture.
  EXPECT_FALSE(desktop_.hotkeys->press("Alt+1"));
  // Slot 0 belongs to the capture action. Reading the file again shows that the binding reached
  // the disk and not only the memory.
  EXPECT_EQ(core::load_prefs(conf()).shortcuts.bindings[0], "Ctrl+Shift+S");

  // A combination of nothing but spaces unbinds the action: the reply carries null keys and the
  // file holds no binding for that slot.
  reply = set("capture", R"("   ")");
  EXPECT_TRUE(contains(reply.body, R"({"id":"capture","label":"Capture","keys":null})")) << reply.body;
  EXPECT_FALSE(core::load_prefs(conf()).shortcuts.bindings[0]);
}

TEST_F(ShortcutCommands, RefusedBindingsChangeNothing) {
  // Action ids are matched with their case, so "Capture" is unknown although "capture" exists.
  expect_error(set("Capture", R"("Alt+9")"), "unknown shortcut: Capture");
  // The duplicate names the other action, never the one being changed.
  auto duplicate = set("capture", R"("Alt+4")");
  EXPECT_TRUE(contains(duplicate.body, "hint.shortcut.duplicate")) << duplicate.body;
  EXPECT_TRUE(contains(duplicate.body, "closeAllPins")) << duplicate.body;
  for (const char* reserved : {"\"Alt+F4\"", "\"F12\"", "\"Super+A\""}) {
    EXPECT_TRUE(contains(set("capture", reserved).body, "hint.shortcut.reserved")) << reserved;
  }
  // After every refusal above, the set in memory still equals the defaults and the old combination
  // still answers.
  EXPECT_EQ(app_.data.core.shortcuts.get(), core::make_default_shortcuts());
  EXPECT_TRUE(desktop_.hotkeys->press("Alt+1"));
}

TEST_F(ShortcutCommands, AFailedSaveRegistersThePreviousBindingsAgain) {
  // Called after the fixture has registered the bindings, so only the save made by the command can
  // fail.
  break_saves();
  auto reply = set("capture", R"("Ctrl+Shift+S")");
  EXPECT_TRUE(contains(reply.body, "hint.shortcut.not-saved")) << reply.body;
  EXPECT_TRUE(desktop_.hotkeys->press("Alt+1"));
  EXPECT_FALSE(desktop_.hotkeys->press("Ctrl+Shift+S"));
  // Desktop and memory must agree after the failure: the old combination is held, the new one is
  // not, and the set is the default one again.
  EXPECT_EQ(app_.data.core.shortcuts.get(), core::make_default_shortcuts());
}

TEST_F(ShortcutCommands, OnlyTheSettingsWindowHoldsTheShortcuts) {
  // The last argument of the call is the label of the window that asks, and the hold is refused by
  // that label.
  expect_error(call("set_shortcut_capture", R"({"active":true})", "capture"),
               "only the settings window records shortcuts");
  EXPECT_TRUE(desktop_.hotkeys->press("Alt+1"));

  EXPECT_EQ(call("set_shortcut_capture", R"({"active":true})", "settings").body, "null");
  // Asking again during a hold succeeds but releases nothing more: two requests leave a single
  // release-begin line.
  EXPECT_EQ(call("set_shortcut_capture", R"({"active":true})", "settings").body, "null");
  EXPECT_FALSE(desktop_.hotkeys->press("Alt+1"));
  EXPECT_EQ(log_with(R"("stage":"release-begin")").size(), 1u);
  EXPECT_EQ(call("set_shortcut_capture", R"({"active":false})", "settings").body, "null");
  EXPECT_TRUE(desktop_.hotkeys->press("Alt+1"));
  // A release without a hold logs nothing, but every call took a round.
  EXPECT_EQ(call("set_shortcut_capture", R"({"active":false})", "settings").body, "null");
  EXPECT_EQ(log_with("restore-begin").size(), 1u);
  // Five calls were made but four rounds counted: the one refused for coming from the capture
  // window took none.
  EXPECT_EQ(app_.round_counter.load(), 4u);
}

TEST_F(ShortcutCommands, AFailedRestoreAfterAHoldKeepsTheOtherBindings) {
  ASSERT_EQ(call("set_shortcut_capture", R"({"active":true})", "settings").body, "null");
  // Another owner grabs Alt+W while the hold has the shortcuts released, so registering it again
  // must fail.
  desktop_.hotkeys->take("Alt+W");
  auto reply = call("set_shortcut_capture", R"({"active":false})", "settings");
  EXPECT_EQ(reply.kind, platform::CommandReply::Kind::Error);
  // The failure is reported to the page, yet the restore is not undone: the five Alt+digit
  // bindings must be live again.
  EXPECT_TRUE(contains(reply.body, "hint.shortcut.register")) << reply.body;
  // Read, not pressed: a press runs the action (Alt+5 opens the settings window from a thread of its
  // own), which would outlive this test's program.
  const std::vector<std::string> live = desktop_.hotkeys->registered();
  for (const char* key : {"Alt+1", "Alt+2", "Alt+3", "Alt+4", "Alt+5"})
    EXPECT_NE(std::find(live.begin(), live.end(), key), live.end()) << key;
  EXPECT_EQ(log_with("restore-fail").size(), 1u);
}

TEST(StoredBindings, OneSlotChangeKeepsWhatTheFileHeldForUnboundSlots) {
  core::ShortcutSet stored = core::make_default_shortcuts(), live = core::make_default_shortcuts();
  live.bindings[2].reset();  // saved but not registered at start-up
  core::ShortcutSet next = live;
  // Only slot 0 differs between the live set and the next one. Slot 2 is empty in both, and saving
  // it that way would lose the "Alt+2" the file still holds.
  next.bindings[0] = "Alt+9";
  core::ShortcutSet merged = merge_stored_bindings(stored, live, next, 0);
  EXPECT_EQ(merged.bindings[0], "Alt+9");
  EXPECT_EQ(merged.bindings[2], "Alt+2");  // carried over
  // A carried-over binding that another slot now uses is dropped.
  next.bindings[1] = "alt+2";
  // Slot 2 would again carry over "Alt+2", but slot 1 now has "alt+2". The two count as the same
  // combination whatever their case, so slot 2 ends empty.
  merged = merge_stored_bindings(stored, live, next, 1);
  EXPECT_FALSE(merged.bindings[2]);
}

TEST_F(ShortcutCommands, LaunchAtLoginFollowsWhatTheEntryReadsBack) {
  auto& item = *desktop_.login_item;
  EXPECT_TRUE(contains(call("set_launch_at_login", R"({"enabled":true})").body, R"("launchAtLogin":true)"));
  EXPECT_EQ(item.entry, item.executable);
  EXPECT_FALSE(std::filesystem::exists(conf()));  // the entry is the only record of the setting
  EXPECT_TRUE(contains(call("set_launch_at_login", R"({"enabled":false})").body, R"("launchAtLogin":false)"));
  EXPECT_EQ(log_with(R"("event":"login-item")").back(), R"({"event":"login-item","action":"set","ok":true,"value":false})");

  // The fake keeps this path in place of the one written, so the command can only notice by
  // reading the entry back.
  item.kept_on_write = "/home/u/other/tovenix";
  expect_error(call("set_launch_at_login", R"({"enabled":true})"),
               "The desktop kept a login entry pointing at a different copy of Tovenix.");
  // Quotes, a trailing slash and a trailing space do not make it another program: once normalised,
  // the entry equals the executable.
  item.kept_on_write = "\"" + item.executable + "/\" ";
  EXPECT_TRUE(contains(call("set_launch_at_login", R"({"enabled":true})").body, R"("launchAtLogin":true)"));
  item.remove_error = "Tovenix could not remove the login entry: Permission denied.";
  // The desktop's own error text reaches the page unchanged.
  expect_error(call("set_launch_at_login", R"({"enabled":false})"), *item.remove_error);
}

TEST(RunPath, ComparedExactlyAfterTrimmingQuotesAndSlashes) {
  // The outer spaces go first, then the quotes, then the slash that the quotes enclosed; the case
  // of the letters stays.
  EXPECT_EQ(normalize_run_path("  \"/opt/Tovenix/bin/tovenix/\"  "), "/opt/Tovenix/bin/tovenix");
  EXPECT_EQ(normalize_run_path("\"\""), "");
  platform::fake::FakeLoginItem item;
  item.entry = "/OPT/tovenix/bin/tovenix";
  EXPECT_EQ(read_launch_at_login(item), false);  // Linux file names are case-sensitive
}

}  // namespace
}  // namespace tovenix::settings
