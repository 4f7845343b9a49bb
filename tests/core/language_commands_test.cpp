// The language commands: the language in force with the choices, and a saved choice that every window
// hears about.

#include "core/commands/language_commands.h"
#include "dispatch_support.h"

namespace tovenix::core {
namespace {

// Registers the language commands and starts the shell, with the preferences file placed in the
// fixture's temporary folder so that a saved choice stays inside the test.
class LanguageCommands : public testing::DispatchTest {
 protected:
  LanguageCommands() {
    EXPECT_TRUE(add_language_commands(registry_));
    EXPECT_TRUE(desktop_.shell->start({}));
    app_.data.core.prefs.lock()->config_path = temp_.path() / "settings.conf";
  }
};

TEST_F(LanguageCommands, FollowTheSystemUntilAChoiceIsSaved) {
  // The system's zh-Hans-CN is matched to the offered zh-CN, while chosen stays false because
  // nothing was saved.
  desktop_.locale->ui_languages = {"zh-Hans-CN"};
  testing::expect_json(call("get_language"),
              R"({"language":"zh-CN","choices":[{"id":"en","label":"English"},{"id":"zh-CN","label":"简体中文"}],)"
              R"("chosen":false})");

  // The window has to exist before the choice is made, as the event is checked on it.
  ASSERT_TRUE(desktop_.shell->create_window({.label = "capture"}));
  auto reply = call("set_language", R"({"id":"en"})");
  EXPECT_NE(reply.body.find(R"("language":"en")"), std::string::npos) << reply.body;
  EXPECT_NE(reply.body.find(R"("chosen":true)"), std::string::npos);
  EXPECT_EQ(desktop_.shell->events_for("capture").back().payload_json, "\"en\"");
  // Read back from disk, which shows that the choice was saved and not just held in memory.
  EXPECT_EQ(load_prefs(temp_.path() / "settings.conf").language, UiLanguage::En);
}

TEST_F(LanguageCommands, RefuseOtherLanguages) {
  testing::expect_error(call("set_language", R"({"id":"fr"})"), "fr is not a language option.");
  EXPECT_FALSE(app_.data.core.prefs.lock()->language);
}

}  // namespace
}  // namespace tovenix::core
