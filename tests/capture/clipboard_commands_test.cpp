/*
 * Runs the two clipboard commands through a dispatcher on a fake desktop, checking each one's
 * reply, the clipboard text it leaves and the thread it ran on.
 */
#include "capture/clipboard_commands.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/dispatch_support.h"
#include "platform/fake/fake_platform.h"

namespace tovenix::capture {
namespace {

class ClipboardCommandsTest : public core::testing::DispatchTest {
 protected:
  // A constructor cannot use ASSERT_TRUE, so a failed registration is reported and the test body
  // still runs.
  ClipboardCommandsTest() { EXPECT_TRUE(add_clipboard_commands(registry_)); }
};

TEST_F(ClipboardCommandsTest, CopyTextAndCopyColorAnswerAsTheirCommandsDo) {
  core::testing::expect_json(call("copy_text", R"({"text":" #abc "})", "main"), "null");
  EXPECT_EQ(last_thread_, std::this_thread::get_id());
  EXPECT_EQ(desktop_.clipboard->content().text, "#abc");
  // Not only blank text is refused: "hello" is too.
  core::testing::expect_error(call("copy_text", R"({"text":"hello"})", "main"), "Nothing to copy.");

  // Only the outer spaces go; those after the commas stay, and the reply repeats the stored text.
  core::testing::expect_json(call("copy_color", R"({"text":"  10, 20, 30 "})"), R"("10, 20, 30")");
  EXPECT_NE(last_thread_, std::this_thread::get_id());
  EXPECT_EQ(desktop_.clipboard->content().text, "10, 20, 30");
  core::testing::expect_error(call("copy_color", R"({"text":"  "})"), "No color to copy.");
}

}  // namespace
}  // namespace tovenix::capture
