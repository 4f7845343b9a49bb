// The access table: its grants as data, the label patterns and the check of each call.

#include "frontend/capabilities.h"

#include <gtest/gtest.h>

#include "frontend/window_labels.h"

#include <map>
#include <set>

namespace tovenix::frontend {
namespace {

// The labels each grant must list, in the order the table keeps them: the test compares vectors,
// so a reordered list fails too. A star at the end covers numbered windows, as "pin*" does
// "pin-4".
const std::vector<std::string> kPatterns = {"capture",  "close-all", "doc",       "edge*",      "handle*",
                                            "hint",     "long-edit", "notice",    "onboarding", "pin*",
                                            "settings", "tips*",     "user-guide"};

// Walks the whole table once, counting keys by the module name before the colon. The counts add up
// to the total: 8+4+5+22+8+1+12+4+35 = 99, so a new grant changes both numbers.
TEST(AccessTable, HoldsNinetyNineGrantsOfTheSameContent) {
  const AccessTable table = build_access_table();
  EXPECT_EQ(table.allowed.size(), 99u);
  std::map<std::string, int> per_module;
  std::string previous;
  for (const auto& [key, grants] : table.allowed) {
    // The comparison is strict, so it rules out repeated keys as well as wrong order; the first
    // key only has to be non-empty.
    EXPECT_LT(previous, key) << "keys in byte order";
    previous = key;
    const std::size_t colon = key.find(':');
    // This must stop the test: with npos the next two checks would still pass, since npos is above
    // 0 and npos + 1 wraps to 0.
    ASSERT_NE(colon, std::string::npos) << key;
    EXPECT_GT(colon, 0u) << key;
    EXPECT_LT(colon + 1, key.size()) << key;
    ++per_module[key.substr(0, colon)];
    ASSERT_EQ(grants.size(), 1u) << key;
    EXPECT_EQ(grants[0].context, ExecutionContext::Local);
    EXPECT_TRUE(grants[0].webviews.empty());
    std::vector<std::string> patterns;
    for (const LabelPattern& pattern : grants[0].windows) patterns.push_back(pattern.text());
    EXPECT_EQ(patterns, kPatterns) << key;
  }
  const std::map<std::string, int> expected = {{"application", 8}, {"events", 4},   {"images", 5},
                                               {"menus", 22},      {"paths", 8},    {"resources", 1},
                                               {"tray", 12},       {"webviews", 4}, {"windows", 35}};
  // Comparing whole maps also catches a module that is not expected at all.
  EXPECT_EQ(per_module, expected);
  EXPECT_TRUE(table.denied.empty());
  EXPECT_TRUE(table.command_scopes.empty());
  EXPECT_TRUE(table.global_scopes.empty());
  EXPECT_FALSE(table.own_command_grants);
}

TEST(AccessTable, DescribesTwelvePermissionSets) {
  const AccessTable table = build_access_table();
  ASSERT_EQ(table.permissions.size(), 12u);
  std::set<std::string> identifiers;
  for (const PermissionSet& set : table.permissions) {
    identifiers.insert(set.identifier);
    EXPECT_FALSE(set.description.empty()) << set.identifier;
    EXPECT_FALSE(set.commands.empty()) << set.identifier;
  }
  // The set drops repeats, so twelve entries from twelve permission sets means that no identifier
  // occurs twice.
  EXPECT_EQ(identifiers.size(), 12u);
  EXPECT_TRUE(identifiers.contains("shell:default"));
  EXPECT_TRUE(identifiers.contains("update:default"));
  EXPECT_TRUE(identifiers.contains("global-shortcut:default"));
}

// A star stands for zero or more characters and the rest must match exactly, case included.
// "a*b*c" admits "abxc" with an empty first star and "x" for the second; "a*a" refuses "a", since
// one character cannot serve both ends.
TEST(LabelPattern, MatchesWholeLabelsWithStars) {
  struct Case {
    const char* pattern;
    const char* label;
    bool admitted;
  } cases[] = {
      {"settings", "settings", true},
      {"settings", "Settings", false},
      {"settings", "settingsX", false},
      {"pin*", "pin-12", true},
      {"pin*", "pin", true},
      {"pin*", "Pin-1", false},
      {"pin*", "xpin", false},
      {"*", "", true},
      {"a*b*c", "abxc", true},
      {"a*b*c", "acb", false},
      {"a*a", "a", false},
      {"edge*", "edge", true},
  };
  for (const Case& c : cases) {
    auto pattern = LabelPattern::compile(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern;
    EXPECT_EQ(pattern->admits(c.label), c.admitted) << c.pattern << " / " << c.label;
  }
  // Texts that cannot be a label pattern fail to compile, here an empty one and one with a space,
  // so they never reach a match.
  EXPECT_FALSE(LabelPattern::compile(""));
  EXPECT_FALSE(LabelPattern::compile("pin -*"));
}

// A built-in command is refused for either of two reasons: the label matches no pattern
// ("Settings"), or the command has no grant although the label matches ("windows:create" in
// "capture").
TEST(AccessCheck, BuiltInCommandsNeedAGrantOwnCommandsDoNot) {
  const AccessTable table = build_access_table();
  struct Case {
    const char* command;
    const char* label;
    bool allowed;
  } cases[] = {
      {"windows:set_size", "pin-3", true},
      {"windows:start_dragging", "pin-3", true},
      {"windows:start_dragging", "pin", true},
      {"windows:show", "settings", true},
      {"events:emit", "edge", true},
      {"events:listen", "capture", true},
      {"windows:set_size", "Settings", false},
      {"windows:set_size", "settingsX", false},
      {"get_language", "Settings", true},  // the program's own commands pass unchecked
      {"get_language", "anything", true},
      {"windows:set_position", "pin-1", false},
      {"windows:set_always_on_top", "capture", false},
      {"windows:create", "capture", false},
      {"global-shortcut:register", "settings", false},
      {"update:install", "settings", false},
      {"windows:", "capture", false},
  };
  for (const Case& c : cases) {
    // The one label fills both label fields, and true marks the page as local; the next test
    // passes false there.
    const Status status = table.check({c.command, c.label, c.label, true});
    EXPECT_EQ(status.has_value(), c.allowed) << c.command << " in " << c.label;
    if (!status) {
      EXPECT_NE(status.error().find(c.command), std::string::npos) << "the refusal names the command";
    }
  }
}

// The origin outranks the exemption for the program's own commands: get_language passes from any
// label above, yet is refused here.
TEST(AccessCheck, PagesOfAnotherOriginAreGrantedNothing) {
  const AccessTable table = build_access_table();
  EXPECT_FALSE(table.check({"get_language", "settings", "settings", false}));
  EXPECT_FALSE(table.check({"windows:hide", "settings", "settings", false}));
}

// The thirteen labels pair off with the thirteen entries of kPatterns, numbered ones with the
// starred patterns.
TEST(WindowLabels, EveryApplicationLabelMatchesOnePattern) {
  EXPECT_EQ(window_labels().size(), 13u);
  for (const char* label : {"capture", "long-edit", "notice", "hint", "close-all", "settings", "doc", "user-guide",
                            "onboarding", "handle-1", "edge-2", "tips-3", "pin-4"}) {
    EXPECT_TRUE(is_app_window_label(label)) << label;
  }
  EXPECT_FALSE(is_app_window_label("main"));
  EXPECT_FALSE(is_app_window_label("Capture"));
  EXPECT_TRUE(is_builtin_command("windows:hide"));
  EXPECT_FALSE(is_builtin_command("get_language"));
}

}  // namespace
}  // namespace tovenix::frontend
