#include "base/text.h"

#include <gtest/gtest.h>

namespace tovenix {
namespace {

TEST(Text, TrimsWhiteSpaceFindsControlCharactersAndChecksUtf8) {
  EXPECT_EQ(trim_white_space(" \t a b \r\n"), "a b");
  EXPECT_EQ(trim_white_space("\u3000\u2028x\u00A0\u0085"), "x");
  EXPECT_EQ(trim_white_space("   "), "");
  // A byte-order mark is not white space, and bytes that are not UTF-8 are never trimmed.
  EXPECT_EQ(trim_white_space("\xEF\xBB\xBFkey"), "\xEF\xBB\xBFkey");
  EXPECT_EQ(trim_white_space(" \xA0"), "\xA0");
  EXPECT_EQ(trim_white_space("\xC2 "), "\xC2");

  EXPECT_FALSE(has_control_character("/home/u/图片 folder"));
  EXPECT_TRUE(has_control_character("a\nb"));
  EXPECT_TRUE(has_control_character("a\x1F"));
  EXPECT_TRUE(has_control_character("\u009F"));
  EXPECT_FALSE(has_control_character("\u00A0"));

  EXPECT_TRUE(is_valid_utf8("ascii 中文 \U0001F600"));
  EXPECT_FALSE(is_valid_utf8("\xFF"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong "/"
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // a surrogate
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(is_valid_utf8("\xE4\xB8"));          // cut short
}

TEST(Text, ReplacesMalformedBytesAndKeepsGoodText) {
  EXPECT_EQ(to_valid_utf8("ok \xFF 中"), "ok \uFFFD 中");
  EXPECT_EQ(to_valid_utf8("\xE4\xB8"), "\uFFFD\uFFFD");
  EXPECT_EQ(ascii_upper("alt+w中"), "ALT+W中");
  EXPECT_EQ(ascii_lower("OFF"), "off");
}

}  // namespace
}  // namespace tovenix
