#include "core/event_table.h"

#include <gtest/gtest.h>

#include <set>

#include "core/command_table.h"
#include "platform/webview_shell.h"

namespace tovenix::core {
namespace {

// The shell refuses an event whose name it cannot carry, so a table entry it refuses could never arrive.
TEST(EventTable, NamesAreUniqueAndCarriedByTheShell) {
  std::set<std::string_view> names;
  for (const EventDef& event : event_table()) {
    EXPECT_TRUE(platform::is_valid_event_name(event.name)) << event.name;
    EXPECT_TRUE(names.insert(event.name).second) << event.name;
    EXPECT_FALSE(event.payload.empty()) << event.name;
    EXPECT_EQ(find_event_def(event.name), &event);
  }
  EXPECT_EQ(find_event_def("pin-moved"), nullptr);
}

TEST(CommandTable, OnlyThePictureCommandsAnswerBytes) {
  std::set<std::string_view> bytes;
  for (const CommandDef& def : command_table()) {
    if (def.reply == ReplyKind::Bytes) bytes.insert(def.name);
  }
  EXPECT_EQ(bytes, (std::set<std::string_view>{"preview_rgba", "pin_pixels"}));
}

// The page's types of a reply come from this declaration: one left unknown lets the page read anything.
TEST(CommandTable, EveryCommandDeclaresWhatItAnswers) {
  for (const CommandDef& def : command_table()) EXPECT_FALSE(def.reply_type.empty()) << def.name;
}

}  // namespace
}  // namespace tovenix::core
