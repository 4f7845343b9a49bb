/*
 * Checks how a language tag is split into language and script, how a wanted tag is matched against
 * an installed one, and which wanted languages a list of installed tags leaves missing.
 */
#include <gtest/gtest.h>

#include "ocr/language_tags.h"

namespace tovenix::ocr {
namespace {

TEST(LanguageTags, SplitsLanguageAndScript) {
  EXPECT_EQ(parse_language_tag("en-US"), (LanguageTagParts{"en", std::nullopt}));
  EXPECT_EQ(parse_language_tag("zh-Hans-CN"), (LanguageTagParts{"zh", "hans"}));
  EXPECT_EQ(parse_language_tag("ZH_hant_TW"), (LanguageTagParts{"zh", "hant"}));
  EXPECT_EQ(parse_language_tag("-Hans"), (LanguageTagParts{"", "hans"}));
  // "L4tn" is as long as a script subtag but holds a digit, so no script is reported.
  EXPECT_EQ(parse_language_tag("sr-L4tn"), (LanguageTagParts{"sr", std::nullopt}));
  EXPECT_EQ(parse_language_tag("ja"), (LanguageTagParts{"ja", std::nullopt}));
}

TEST(LanguageTags, MatchesByLanguageAndScriptWhenBothHaveOne) {
  struct Row {
    const char* wanted;
    const char* installed;
    bool match;
  };
  for (const Row& r : std::initializer_list<Row>{{"en-US", "en-GB", true},
                                                 {"zh-Hans", "zh-Hans-CN", true},
                                                 {"zh-Hans", "zh-CN", true},
                                                 {"zh-Hans", "zh-Hant-TW", false},
                                                 {"zh-Hant", "zh-Hant-TW", true},
                                                 {"ja-JP", "ja", true},
                                                 {"-x", "-x", false},
                                                 {"ko-KR", "en-US", false}}) {
    EXPECT_EQ(tags_match(r.wanted, r.installed), r.match) << r.wanted << " ~ " << r.installed;
  }
}

TEST(LanguageTags, ListsTheMissingWantedLanguagesInOrder) {
  EXPECT_EQ(missing_languages({"en-US"}), (std::vector<std::string>{"zh-Hans", "ja-JP", "ko-KR"}));
  EXPECT_EQ(missing_languages({"zh-Hans", "en-US", "ja-JP", "ko-KR"}), std::vector<std::string>{});
  // Installed zh-Hant does not stand in for zh-Hans, so all four wanted languages are missing.
  EXPECT_EQ(missing_languages({"zh-Hant-TW"}), (std::vector<std::string>{"zh-Hans", "en-US", "ja-JP", "ko-KR"}));
}

}  // namespace
}  // namespace tovenix::ocr
