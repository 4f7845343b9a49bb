/*
 * Checks how the interface language is chosen. A setting wins outright; without one, Chinese
 * follows from a first system language of zh or from the region CN, and the rest gives English.
 * The region comes from the system's region name, or from the end of the locale name if that is
 * absent or unusable. A stub locale supplies these answers, so the results do not depend on the
 * machine running the tests.
 */
#include "core/ui_language.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/locale.h"

namespace tovenix::core {
namespace {

// Returns its public fields as they stand at the time of the call, so a test can change the
// system's answers between two calls.
class StubLocale : public platform::Locale {
 public:
  std::vector<std::string> languages;
  std::optional<std::string> region;
  std::optional<std::string> locale;

  std::vector<std::string> preferred_ui_languages() const override { return languages; }
  std::optional<std::string> region_name() const override { return region; }
  std::optional<std::string> locale_name() const override { return locale; }
};

struct LanguageCase {
  const char* name;
  std::vector<std::string> languages;
  std::optional<std::string> region;
  std::optional<std::string> locale;
  UiLanguage expected;
};

TEST(DetectSystemLanguage, FollowsTheSystemWithoutASetting) {
  // Most rows change one input around a boundary. "-_zh" splits at both separators and its empty
  // pieces are skipped, leaving zh. A region of 33 characters counts as none, so zh-CN supplies
  // CN. The overlong locale has 126 + 3 = 129 characters and is ignored although it ends in CN.
  const std::vector<LanguageCase> cases = {
      {"nothing known", {}, std::nullopt, std::nullopt, UiLanguage::En},
      {"Chinese for Taiwan", {"zh-TW"}, "US", "en-US", UiLanguage::ZhCn},
      {"English in China", {"en-US"}, "CN", "en-US", UiLanguage::ZhCn},
      {"English in the US", {"en-US"}, "US", "en-US", UiLanguage::En},
      {"only the first language counts", {"en-GB", "zh-CN"}, "GB", std::nullopt, UiLanguage::En},
      {"language trimmed, any case", {"  ZH_hant "}, std::nullopt, std::nullopt, UiLanguage::ZhCn},
      {"first non-empty piece", {"-_zh"}, std::nullopt, std::nullopt, UiLanguage::ZhCn},
      {"zh must be the whole piece", {"zhx-CN"}, "US", std::nullopt, UiLanguage::En},
      {"region in any case, trimmed", {"fr"}, " cn ", std::nullopt, UiLanguage::ZhCn},
      {"region beats the locale", {"en"}, "US", "en-CN", UiLanguage::En},
      {"empty region falls to the locale", {"en"}, "  ", "en-CN", UiLanguage::ZhCn},
      {"locale region upper-cased", {"en"}, std::nullopt, "de_cn", UiLanguage::ZhCn},
      {"locale without a separator", {"en"}, std::nullopt, "CN", UiLanguage::ZhCn},
      {"locale region of three letters", {"en"}, std::nullopt, "en-CHN", UiLanguage::En},
      {"locale region not letters", {"en"}, std::nullopt, "es-419", UiLanguage::En},
      {"region longer than a region name", {"en"}, std::string(33, 'C'), "zh-CN", UiLanguage::ZhCn},
      {"locale longer than a locale name", {"en"}, std::nullopt, std::string(126, 'x') + "-CN",
       UiLanguage::En},
  };
  for (const auto& c : cases) {
    StubLocale locale;
    locale.languages = c.languages;
    locale.region = c.region;
    locale.locale = c.locale;
    EXPECT_EQ(detect_system_language(std::nullopt, locale), c.expected) << c.name;
  }
}

TEST(DetectSystemLanguage, TheSettingWins) {
  // Language and region of each stub both point away from the setting tested against it, so a
  // setting that was ignored would show.
  StubLocale chinese;
  chinese.languages = {"zh-CN"};
  chinese.region = "CN";
  StubLocale english;
  english.languages = {"en-US"};
  english.region = "US";
  EXPECT_EQ(detect_system_language(UiLanguage::En, chinese), UiLanguage::En);
  EXPECT_EQ(detect_system_language(UiLanguage::ZhCn, english), UiLanguage::ZhCn);
}

TEST(ResolveUiLanguage, AsksTheSystemOnEveryCall) {
  Locked<Prefs> prefs;
  StubLocale locale;
  locale.languages = {"en-US"};
  EXPECT_EQ(resolve_ui_language(prefs, locale), UiLanguage::En);
  // The same prefs and locale objects are used again, so a remembered first answer would fail
  // here.
  locale.languages = {"zh-HK"};
  EXPECT_EQ(resolve_ui_language(prefs, locale), UiLanguage::ZhCn);
  prefs.lock()->language = UiLanguage::En;
  EXPECT_EQ(resolve_ui_language(prefs, locale), UiLanguage::En);
}

}  // namespace
}  // namespace tovenix::core
