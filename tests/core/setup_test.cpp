#include "core/setup.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/ops_log.h"
#include "platform/fake/fake_platform.h"
#include "support/test_env.h"

namespace tovenix::core {
namespace {

TEST(Setup, SummarizesTheSettingsWithAutoForNoLanguage) {
  Prefs prefs;
  EXPECT_EQ(summarize_prefs(prefs),
            "version=4 launchAtLogin=false copyAs=png textLayout=auto punctuation=halfWidth "
            "autoCheckUpdates=false tourSeen=false language=auto");
  prefs.launch_at_login = true;
  prefs.copy_as = CopyAs::Webp;
  prefs.text_layout = TextLayout::RemoveLineBreaks;
  prefs.punctuation = Punctuation::FullWidth;
  prefs.language = UiLanguage::ZhCn;
  EXPECT_EQ(summarize_prefs(prefs),
            "version=4 launchAtLogin=true copyAs=webp textLayout=removeLineBreaks punctuation=fullWidth "
            "autoCheckUpdates=false tourSeen=false language=zh-CN");
}

class SetupTest : public ::testing::Test {
 protected:
  SetupTest() : desktop_(temp_.path()) {
    env_.set("TOVENIX_OPS_LOG", "on");
    env_.unset("LOCALAPPDATA");
    desktop_.folders->paths.executable_dir = temp_.path();
    configure_ops_log(ops_log_places(*desktop_.folders));
  }
  ~SetupTest() override { configure_ops_log({}); }

  std::string log() const {
    std::ifstream in(temp_.path() / "ops.jsonl");
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void write_settings(std::string_view text) {
    auto path = *settings_path(*desktop_.folders, context_.config);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }

  testing::ScopedEnv env_;
  testing::TempDir temp_;
  platform::fake::FakeDesktop desktop_;
  TaskRuntime tasks_;
  frontend::AppContext context_ = frontend::build_app_context();
};

TEST_F(SetupTest, LoadsTheSettingsFileIntoTheStateAndRecordsTheStartUpValues) {
  write_settings("version=4\ncopyAs=jpeg\nshortcut.capture=Alt+Q\n");
  App app(desktop_.platform, tasks_);
  ASSERT_TRUE(setup_app(app, context_));

  Prefs prefs = app.data.prefs.get();
  EXPECT_EQ(prefs.copy_as, CopyAs::Jpeg);
  EXPECT_EQ(prefs.shortcuts.bindings[0], "Alt+Q");
  EXPECT_FALSE(prefs.load_problem);
  EXPECT_TRUE(app.on_main_thread());
  ASSERT_TRUE(app.app_version_text.get());
  EXPECT_EQ(*app.app_version_text.get(), "0.3.0");
  EXPECT_NE(shared_app(), nullptr);
  EXPECT_EQ(log().find("prefs-trouble"), std::string::npos);
  EXPECT_NE(log().find(R"("event":"prefs","prefs":"version=4 launchAtLogin=false copyAs=jpeg )"), std::string::npos);
}

TEST_F(SetupTest, ADamagedFileIsReportedAndTheDefaultsStay) {
  write_settings("version=4\ncopyAs=PNG\n");
  App app(desktop_.platform, tasks_);
  ASSERT_TRUE(setup_app(app, context_));
  EXPECT_EQ(app.data.prefs.get().load_problem, "配置文件读不懂，这次用默认值：第 2 行的 Copy as 读不出来：PNG");
  EXPECT_NE(log().find(R"("event":"prefs-trouble","problem":"配置文件读不懂，这次用默认值：第 2 行的 Copy as 读不出来：PNG")"),
            std::string::npos)
      << log();
}

}  // namespace
}  // namespace tovenix::core
