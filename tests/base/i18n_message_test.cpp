/*
 * Pins the text form of a translatable message: a key, then an optional "?name=value" with the
 * value percent-encoded, then an optional "#" and trimmed detail.
 */
#include "base/i18n_message.h"

#include <gtest/gtest.h>

namespace tovenix {
namespace {

TEST(I18nMessage, BuildsKeyParameterAndDetail) {
  EXPECT_EQ(build_i18n_message("hint.shortcut.duplicate", I18nParam{"user", "capture"}),
            "i18n:hint.shortcut.duplicate?user=capture");
  // Encoding works on UTF-8 bytes, so U+00E9 becomes two escapes, while ~ . _ - stay as they are.
  EXPECT_EQ(build_i18n_message("k", I18nParam{"v", "a b&\u00e9~._-"}), "i18n:k?v=a%20b%26%C3%A9~._-");
  // The ideographic space is trimmed too, which leaves no detail and therefore no "#".
  EXPECT_EQ(build_i18n_message("notice.error.window", std::nullopt, "  \u3000 "), "i18n:notice.error.window");
  EXPECT_EQ(build_i18n_message("notice.error.window", std::nullopt, "  Access denied. "),
            "i18n:notice.error.window#Access denied.");
  // The detail is not encoded; the page splits at the first "#".
  EXPECT_EQ(build_i18n_message("k", I18nParam{"n", "#?"}, "x#y"), "i18n:k?n=%23%3F#x#y");
}

}  // namespace
}  // namespace tovenix
