#include "core/shortcut_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tovenix::core {
namespace {

TEST(NormalizeShortcutText, GivesTheCanonicalForm) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Alt+w", "alt+W"},
      {"ALT + W", "alt+W"},
      {"Ctrl+Alt+F4", "ctrl+alt+F4"},
      {"Alt+1", "alt+1"},
      // Modifiers come out in the order cmd, ctrl, alt, shift whatever order they were written in.
      {"shift+Ctrl+cmd+Alt+k", "cmd+ctrl+alt+shift+K"},
      {"W+Alt", "alt+W"},
      // Every word of a modifier maps onto it, and repeating one counts once.
      {"Win+Super+x", "cmd+X"},
      {"Meta+Command+x", "cmd+X"},
      {"CmdOrCtrl+x", "cmd+X"},
      {"CommandOrControl+Shift+a", "cmd+shift+A"},
      {"Control+Option+Space", "ctrl+alt+SPACE"},
      {"alt+ALT+Alt+1", "alt+1"},
      // A key alone is a combination; only ASCII letters change case.
      {"f13", "F13"},
      {"Alt+ä", "alt+ä"},
      // Unicode blanks around pieces are trimmed like ASCII ones.
      {"\u3000Alt\u00A0+ q", "alt+Q"},
  };
  for (const auto& [text, canonical] : cases) {
    EXPECT_EQ(normalize_shortcut_text(text), canonical) << text;
  }
}

TEST(NormalizeShortcutText, RefusesWhatIsNotOneCombination) {
  const std::vector<std::string> cases = {
      "",
      "+",
      "   ",
      "Alt+",
      "+Alt+W",
      "Alt++W",
      "Alt+ +W",
      "Alt+Shift",      // modifiers only
      "Ctrl+Ctrl",      // a repeated modifier is still no key
      "Alt+A+B",        // two keys
      "Alt+Tab+Space",  // two keys, neither of them a modifier word
      // Control characters could not be stored on one line of the settings file.
      "Alt+\tW",
      "Alt+W\n",
      "Alt+\rW",
      std::string("Alt+\0W", 6),
      "Alt+\x7f",
      "Alt+\u0085",
  };
  for (const auto& text : cases) {
    EXPECT_EQ(normalize_shortcut_text(text), std::nullopt) << testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace tovenix::core
