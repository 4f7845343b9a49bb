// Language preferences: what both backends promise, and how the Linux backend reads the POSIX
// locale variables.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "platform/linux/env_locale.h"
#include "support/test_env.h"

namespace tovenix::platform {
namespace {

using tovenix::testing::ScopedEnv;
using Tags = std::vector<std::string>;

// EnvLocaleBackend::prefer clears these before setting its own, so neither the tester's session
// nor an earlier call in the same test shows through.
constexpr const char* kLocaleVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

// Each backend is told the user's wishes in its own terms: the fake as tags, the Linux backend as
// the POSIX variables a session would set ("zh-TW" becomes "zh_TW.UTF-8").
struct FakeLocaleBackend {
  fake::FakeLocale locale;
  // The unused environment keeps the signature equal to the other backend's, so the fixture can
  // call either.
  void prefer(const Tags& languages, const std::optional<std::string>& locale_tag, ScopedEnv&) {
    locale.ui_languages = languages;
    locale.locale = locale_tag;
  }
};

struct EnvLocaleBackend {
  linux::EnvLocale locale;
  static std::string posix(std::string tag) {
    for (char& c : tag) c = c == '-' ? '_' : c;
    return tag;
  }
  void prefer(const Tags& languages, const std::optional<std::string>& locale_tag, ScopedEnv& env) {
    // The test calls prefer() several times: without this, the last call, which sets nothing,
    // would still find the LANGUAGE and LANG of the one before.
    for (const char* name : kLocaleVariables) env.unset(name);
    std::string list;
    // The colon depends on the list before this append: {"zh-TW", "en"} gives "zh_TW", then
    // "zh_TW:en".
    for (const std::string& tag : languages) list += (list.empty() ? "" : ":") + posix(tag);
    if (!list.empty()) env.set("LANGUAGE", list);
    // LANG can carry the locale alone because LC_ALL and LC_MESSAGES, which win over it, were just
    // unset.
    if (locale_tag) env.set("LANG", posix(*locale_tag) + ".UTF-8");
  }
};

struct BackendNames {
  template <class T>
  static std::string GetName(int) {
    // Any type but the fake is called "Env", so a third backend needs its own case here.
    return std::is_same_v<T, FakeLocaleBackend> ? "Fake" : "Env";
  }
};

template <class Backend>
class LocaleTest : public ::testing::Test {
 protected:
  void prefer(const Tags& languages, const std::optional<std::string>& locale_tag) {
    backend_.prefer(languages, locale_tag, env_);
  }
  Locale& locale() { return backend_.locale; }

  // Declared before the backend, so it is destroyed after it.
  ScopedEnv env_;
  Backend backend_;
};

using Backends = ::testing::Types<FakeLocaleBackend, EnvLocaleBackend>;
TYPED_TEST_SUITE(LocaleTest, Backends, BackendNames);

// The same locale object is asked after each change, so a backend that kept its first answer would
// fail the second round. Languages and locale differ on purpose, to show that neither is derived
// from the other.
TYPED_TEST(LocaleTest, ReportsTheCurrentPreferencesAsTagsOnEveryCall) {
  this->prefer({"zh-TW", "en"}, "de-DE");
  EXPECT_EQ(this->locale().preferred_ui_languages(), (Tags{"zh-TW", "en"}));
  EXPECT_EQ(this->locale().locale_name(), "de-DE");

  this->prefer({"zh-CN"}, "en-US");
  EXPECT_EQ(this->locale().preferred_ui_languages(), (Tags{"zh-CN"}));
  EXPECT_EQ(this->locale().locale_name(), "en-US");

  this->prefer({}, std::nullopt);
  EXPECT_EQ(this->locale().preferred_ui_languages(), Tags{});
  EXPECT_EQ(this->locale().locale_name(), std::nullopt);
  EXPECT_EQ(this->locale().region_name(), std::nullopt);
}

// ---- the POSIX variables ----

TEST(LocaleTagTest, PosixNamesBecomeTags) {
  // Encoding and modifier are cut off and the underscore becomes a hyphen. ".UTF-8" and "@euro"
  // have no language left after the cut, and "C.UTF-8" is still the portable locale, so they give
  // no tag.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"zh_TW.UTF-8", "zh-TW"},
      {"de_DE@euro", "de-DE"},
      {"en_US.ISO-8859-1@mod", "en-US"},
      {"sr_RS@latin", "sr-RS"},
      {"en", "en"},
      {"zh_CN", "zh-CN"},
      {"C", std::nullopt},
      {"POSIX", std::nullopt},
      {"C.UTF-8", std::nullopt},
      {"", std::nullopt},
      {".UTF-8", std::nullopt},
      {"@euro", std::nullopt},
      {"../../etc", std::nullopt},
      {"en US", std::nullopt},
      {"_US", std::nullopt},
  };
  for (const auto& [name, tag] : cases) EXPECT_EQ(linux::locale_tag(name), tag) << '"' << name << '"';
}

TEST(EnvLocaleTest, LanguageListFirstThenTheLocaleOfMessages) {
  // An empty optional means the variable is not set, which differs from one set to "".
  struct Case {
    std::optional<std::string> language, lc_all, lc_messages, lang;
    Tags preferred;
    std::optional<std::string> locale_name;
  };
  // LANGUAGE steers only the language list: in the first row the locale name still comes from
  // LANG, and the empty entry between the two colons is dropped. The next three rows show the
  // order LC_ALL, LC_MESSAGES, LANG, with an empty LC_ALL passed over.
  const Case cases[] = {
      {"zh_TW:zh_CN::en", {}, {}, "de_DE.UTF-8", {"zh-TW", "zh-CN", "en"}, "de-DE"},
      {{}, "fr_FR.UTF-8", "it_IT.UTF-8", "de_DE.UTF-8", {"fr-FR"}, "fr-FR"},
      {{}, "", "it_IT.UTF-8", "de_DE.UTF-8", {"it-IT"}, "it-IT"},
      {{}, {}, {}, "ja_JP.UTF-8", {"ja-JP"}, "ja-JP"},
      // The portable locale set in LC_ALL wins over LANG: no language is wanted.
      {{}, "C", {}, "de_DE.UTF-8", {}, std::nullopt},
      // A list that names no language falls back to the locale.
      {"C", {}, {}, "de_DE.UTF-8", {"de-DE"}, "de-DE"},
      {"", {}, {}, "pt_BR", {"pt-BR"}, "pt-BR"},
      {{}, {}, {}, {}, {}, std::nullopt},
  };
  // One object serves all rows, so it has to read the variables anew on each call.
  linux::EnvLocale locale;
  for (const Case& c : cases) {
    ScopedEnv env;
    env.put("LANGUAGE", c.language);
    env.put("LC_ALL", c.lc_all);
    env.put("LC_MESSAGES", c.lc_messages);
    env.put("LANG", c.lang);
    // A dash marks an unset variable, so a failing row can be told from one with an empty value.
    SCOPED_TRACE(c.language.value_or("-") + " " + c.lc_all.value_or("-") + " " + c.lc_messages.value_or("-") + " " +
                 c.lang.value_or("-"));
    EXPECT_EQ(locale.preferred_ui_languages(), c.preferred);
    EXPECT_EQ(locale.locale_name(), c.locale_name);
    EXPECT_EQ(locale.region_name(), std::nullopt);
  }
}

}  // namespace
}  // namespace tovenix::platform
