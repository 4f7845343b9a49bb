// A recording copied to the real clipboard (GTK on an X display) as other programs see it: xclip reads
// the file list while the program's main loop answers, and ffprobe plays the file it names. Skips
// without a display or xclip; runs under scripts/desktop.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "core/app.h"
#include "platform/fake/fake_platform.h"
#include "platform/linux/glib_main_loop.h"
#include "platform/linux/gtk_clipboard.h"
#include "record/edit/edit_commands.h"
#include "record/temp_recording_path.h"
#include "recording_fixture.h"
#include "support/test_desktop.h"

namespace tovenix::record::edit {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using tovenix::testing::path_of_file_uri;

class CopyDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tovenix::testing::in_test_desktop() || std::system("command -v xclip >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "needs an X display and xclip (run under scripts/desktop)";
    auto loop = std::make_unique<platform::linux::GlibMainLoop>();
    loop_ = loop.get();
    desktop_.platform.main_loop = std::move(loop);
    desktop_.platform.clipboard = platform::linux::make_clipboard(desktop_.platform);
    app_ = std::make_unique<core::App>(desktop_.platform, tasks_);
    app_->main_thread_id.set(std::this_thread::get_id());
  }

  // Runs `work` on a thread of its own and the main loop here until it ends.
  void run_with_loop(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work();
      done = true;
    });
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    std::function<void()> check = [&] {
      if (done || std::chrono::steady_clock::now() > give_up) return loop_->quit(0);
      (void)loop_->post_after(5ms, check);
    };
    (void)loop_->post(check);
    loop_->run();
    worker.join();
  }

  tovenix::testing::TempDir temp_;
  platform::fake::FakeDesktop desktop_{temp_.path()};
  platform::linux::GlibMainLoop* loop_ = nullptr;
  TaskRuntime tasks_;
  std::unique_ptr<core::App> app_;
};

TEST_F(CopyDesktop, OtherProgramsGetTheExportedFileAsAFileList) {
  testing::make_recording(make_temp_recording_path(*desktop_.folders).value(), {64, 48, 10, 20, true});
  Result<core::Reply> copied = fail("not run");
  run_with_loop([&] { copied = record_copy(*app_, 0.5, 1.5, "webm"); });
  ASSERT_TRUE(copied) << copied.error();

  std::string uri;
  run_with_loop([&] { uri = testing::run_reader("xclip -selection clipboard -t text/uri-list -o"); });
  while (!uri.empty() && (uri.back() == '\n' || uri.back() == '\r')) uri.pop_back();
  const fs::path file = path_of_file_uri(uri);
  EXPECT_EQ(file.parent_path(), desktop_.folders->private_temp().value() / "tovenix-clipboard") << uri;
  const std::string streams = testing::run_reader(
      "ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + testing::quoted(file));
  EXPECT_EQ(streams, "vp9\nopus\n");
}

}  // namespace
}  // namespace tovenix::record::edit
