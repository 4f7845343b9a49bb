/*
 * Calls page commands by name on the fake desktop and checks both the reply and what the command
 * leaves behind in the app. Each call passes through the dispatcher, pumps the main loop and
 * returns the single answer; its last argument is the label of the calling window. The tests
 * register no handlers of their own.
 */
#include "core/commands/dispatcher_commands.h"

#include <gtest/gtest.h>

#include "core/window_reveal.h"
#include "dispatch_support.h"

namespace tovenix::core {
namespace {

using testing::expect_error;
using testing::expect_json;

using DispatcherCommands = testing::LoggedDispatchTest;

// ---- fixed answers ----

TEST_F(DispatcherCommands, FixedAnswers) {
  expect_json(call("accessibility_trusted"), "true");
  expect_json(call("microphone_recording_supported"), "true");
  expect_json(call("open_screen_settings"), "null");
  expect_json(call("open_microphone_settings"), "null");
  int opened = 0;
  services_.open_microphone_settings = [&](App&) { ++opened; };
  // The body is not JSON, yet the command still runs, because it reads no argument from it.
  expect_json(call("open_microphone_settings", "\x01 raw"), "null");
  EXPECT_EQ(opened, 1);
}

// The tour and guide ask whether a notification area shows the tray; without one, the settings
// window's Quit takes the tray menu's way out.
TEST_F(DispatcherCommands, TheTrayHostAndQuitWithoutATray) {
  expect_json(call("tray_host_present", "{}", "onboarding"), "true");
  desktop_.tray->set_host_present(false);
  expect_json(call("tray_host_present", "{}", "onboarding"), "false");
  expect_json(call("quit_app", "{}", "settings"), "null");
  EXPECT_TRUE(app_.quitting.load());
  // The match ends at `round`, so the number of the round is left open.
  EXPECT_NE(log().find(R"("event":"quit","round":)"), std::string::npos) << log();
}

// A page that reports ready shows the window its owner waits to show, once.
TEST_F(DispatcherCommands, ViewReadyShowsTheWindowThatWaitsForItsPage) {
  int shown = 0;
  reveal_when_ready(app_, "doc", [&] { ++shown; });
  EXPECT_EQ(shown, 0);
  // The label decides which window is revealed: a report from settings must not release the one
  // waiting under "doc".
  expect_json(call("view_ready", "{}", "settings"), "null");
  EXPECT_EQ(shown, 0) << "another window's page";
  expect_json(call("view_ready", "{}", "doc"), "null");
  expect_json(call("view_ready", "{}", "doc"), "null");
  EXPECT_EQ(shown, 1);
  reveal_when_ready(app_, "doc", [&] { ++shown; });
  EXPECT_EQ(shown, 2) << "a ready page's window shows at once";
  // Takes back the ready state, so the next reveal waits for a new report or for the fallback
  // time.
  expect_new_content(app_, "doc");
  reveal_when_ready(app_, "doc", [&] { ++shown; });
  EXPECT_EQ(shown, 2);
  desktop_.main_loop->advance(kRevealFallback);
  desktop_.main_loop->pump();
  EXPECT_EQ(shown, 3) << "a page that never reports still gets its window shown";
}

// The subsystems' commands are theirs alone: until a subsystem is installed, its commands say so.
TEST_F(DispatcherCommands, ASubsystemsCommandsAreNotAvailableUntilItIsInstalled) {
  const std::pair<std::string, std::string> cases[] = {
      {"pin_pixels", "the pins subsystem"},
      {"span_overlay_to_second_screen", "the screen capture subsystem"},
      {"set_long_scroll", "the long capture subsystem"},
      {"set_auto_check_updates", "the settings and update subsystem"},
      {"confirm_update_download", "the settings and update subsystem"},
  };
  for (const auto& [name, owner] : cases) {
    const CommandDef* def = find_command_def(name);
    ASSERT_TRUE(def) << name;
    // Commands with required arguments get a body that decodes, so that the reply compared is
    // about the subsystem and not about a missing key.
    std::string args = "{}";
    if (name == "pin_pixels") args = R"({"label":"pin-1"})";
    if (name == "set_long_scroll") args = R"({"on":true,"hole":[0,0,10,10]})";
    if (name == "set_auto_check_updates") args = R"({"enabled":true})";
    expect_error(call(name, args), name + " is not available in this build: " + owner + " is not built yet.");
  }
  // A refused call must change nothing: `enabled` was sent as true, but the preference stays
  // false.
  EXPECT_FALSE(app_.data.core.prefs.get().auto_check_updates);
  EXPECT_FALSE(app_.data.settings.download_running.load());
}

}  // namespace
}  // namespace tovenix::core
