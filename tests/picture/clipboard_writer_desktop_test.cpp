// A capture put on the real clipboard (GTK, on an X display) as other programs see it: xclip reads it
// while the program keeps its main loop running to answer. Skips without a display or without xclip;
// runs under scripts/desktop.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "support/test_desktop.h"
#include "picture/bmp_encode.h"
#include "picture/clipboard_writer.h"
#include "picture/picture_test_support.h"
#include "platform/fake/fake_platform.h"
#include "platform/linux/glib_main_loop.h"
#include "platform/linux/gtk_clipboard.h"

namespace tovenix::picture {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool desktop_available() {
  return tovenix::testing::in_test_desktop() && std::system("command -v xclip >/dev/null 2>&1") == 0;
}

using tovenix::testing::path_of_file_uri;

class ClipboardWriterDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!desktop_available()) GTEST_SKIP() << "needs an X display and xclip (run under scripts/desktop)";
    auto loop = std::make_unique<platform::linux::GlibMainLoop>();
    loop_ = loop.get();
    platform_.main_loop = std::move(loop);
    clipboard_ = platform::linux::make_clipboard(platform_);
    folders_.paths.temp_root = temp_.path();
  }

  // Runs xclip on a thread of its own and the main loop here until it ends, so that the program, which
  // owns the clipboard, answers xclip's requests. Gives what xclip printed.
  std::string xclip_output(const std::string& target) {
    const std::string command = "xclip -selection clipboard -t '" + target + "' -o";
    std::atomic<bool> done{false};
    std::string output;
    std::thread reader([&] {
      if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
        pclose(pipe);
      }
      done = true;
    });
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    std::function<void()> check = [&] {
      if (done || std::chrono::steady_clock::now() > give_up) return loop_->quit(0);
      (void)loop_->post_after(5ms, check);
    };
    (void)loop_->post(check);
    loop_->run();
    reader.join();
    return output;
  }

  tovenix::testing::TempDir temp_;
  platform::Platform platform_;
  platform::linux::GlibMainLoop* loop_ = nullptr;
  std::unique_ptr<platform::Clipboard> clipboard_;
  platform::fake::FakeFolders folders_;
};

TEST_F(ClipboardWriterDesktop, OtherProgramsReadThePngTheBitmapAndTheClipFile) {
  const RgbaImage image = testing::noise_image(7, 5, 11, false);
  auto copied = std::make_shared<const CopiedPicture>(std::make_shared<const RgbaImage>(image), ClipFormat::Png);
  auto sequence = put_capture_on_clipboard(*clipboard_, folders_, copied);
  ASSERT_TRUE(sequence) << sequence.error();
  EXPECT_EQ(sequence->sequence, clipboard_->sequence_number());

  const std::string targets = xclip_output("TARGETS");
  for (const char* format : {"image/png", "image/bmp", "text/uri-list", "x-special/gnome-copied-files"}) {
    EXPECT_NE(targets.find(format), std::string::npos) << format << " not in:\n" << targets;
  }

  const std::string png = xclip_output("image/png");
  auto decoded = testing::decode_with_libpng({png.begin(), png.end()});
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->image, image);

  const std::string bmp = xclip_output("image/bmp");
  auto expected_bmp = make_bmp_file(image);
  ASSERT_TRUE(expected_bmp);
  EXPECT_EQ(bmp, *expected_bmp);

  std::string uri = xclip_output("text/uri-list");
  while (!uri.empty() && (uri.back() == '\n' || uri.back() == '\r')) uri.pop_back();
  ASSERT_EQ(uri.find('\n'), std::string::npos) << "one file expected:\n" << uri;
  const fs::path clip = path_of_file_uri(uri);
  EXPECT_EQ(clip.parent_path(), *folders_.private_temp() / "tovenix-clipboard");
  ASSERT_TRUE(fs::is_regular_file(clip)) << uri;
  EXPECT_EQ(fs::file_size(clip), png.size());
}

}  // namespace
}  // namespace tovenix::picture
