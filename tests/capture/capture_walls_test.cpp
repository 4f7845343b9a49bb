// Capture is the host the modes plug into, and knows none of them: the modes hear of a capture's
// beginning and end through its signals and offer what it takes from them. Checked on the sources, so
// that a call slipped back in fails here rather than in a merge far away.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace tovenix::capture {
namespace {

namespace fs = std::filesystem;

TEST(CaptureWalls, CaptureNamesNoOtherModeNorPollsForOne) {
  // A mode's service on the application, or a header of a mode's folder.
  const std::regex mode_call(R"(\b(app_?|ctx\.app)\s*(\.|->)\s*(pins|ocr|longcap|record|record_edit|settings|docs)\b)");
  const std::regex mode_header(R"(#include\s+"(pins|ocr|longcap|record|settings|docs)/)");
  // A fixed sleep in a loop is a poll: the capture's waits are on conditions the other side signals.
  const std::regex poll(R"(sleep_for\(\s*(kIdlePoll|kPoll|std::chrono::milliseconds\{?\(?10))");
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(TOVENIX_SOURCE_DIR) / "src/capture")) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    ++files;
    std::ifstream in(entry.path());
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(std::regex_search(text, mode_call)) << name << " calls another mode's service";
    EXPECT_FALSE(std::regex_search(text, mode_header)) << name << " includes another mode's header";
    EXPECT_FALSE(std::regex_search(text, poll)) << name << " polls";
  }
  EXPECT_GT(files, 20u);
}

}  // namespace
}  // namespace tovenix::capture
