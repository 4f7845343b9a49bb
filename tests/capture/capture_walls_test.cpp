// Capture is the host the modes plug into, and knows none of them: the modes hear of a capture's
// beginning and end through its signals and offer what it takes from them. Checked on the sources, so
// that a call slipped back in fails here rather than in a merge far away.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "core/command_table.h"
#include "core/event_table.h"

namespace tovenix::capture {
namespace {

namespace fs = std::filesystem;

struct Source {
  std::string name;
  std::string text;
};

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<Source> capture_sources() {
  std::vector<Source> sources;
  for (const auto& entry : fs::directory_iterator(fs::path(TOVENIX_SOURCE_DIR) / "src/capture")) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".cpp" || ext == ".h") sources.push_back({entry.path().filename().string(), read_text(entry.path())});
  }
  return sources;
}

// Capture's own vocabulary, and the mark commands of its session.
bool capture_owns(std::optional<core::Subsystem> owner) {
  return !owner || *owner == core::Subsystem::Capture || *owner == core::Subsystem::Marks;
}

// The event table's constants by their names in the code ("kLongAuto" -> "long-auto").
std::map<std::string, std::string> event_constants() {
  const std::string header = read_text(fs::path(TOVENIX_SOURCE_DIR) / "src/core/event_table.h");
  const std::regex constant(R"re(constexpr std::string_view (k\w+) = "([^"]+)")re");
  std::map<std::string, std::string> names;
  for (std::sregex_iterator it(header.begin(), header.end(), constant), end; it != end; ++it)
    names[(*it)[1]] = (*it)[2];
  return names;
}

TEST(CaptureWalls, CaptureNamesNoOtherModeNorPollsForOne) {
  // A mode's service on the application, or a header of a mode's folder.
  const std::regex mode_call(R"(\b(app_?|ctx\.app)\s*(\.|->)\s*(pins|ocr|longcap|record|record_edit|settings|docs)\b)");
  const std::regex mode_header(R"(#include\s+"(pins|ocr|longcap|record|settings|docs)/)");
  // A fixed sleep in a loop is a poll: the capture's waits are on conditions the other side signals.
  const std::regex poll(R"(sleep_for\(\s*(kIdlePoll|kPoll|std::chrono::milliseconds\{?\(?10))");
  const std::vector<Source> sources = capture_sources();
  for (const Source& source : sources) {
    EXPECT_FALSE(std::regex_search(source.text, mode_call)) << source.name << " calls another mode's service";
    EXPECT_FALSE(std::regex_search(source.text, mode_header)) << source.name << " includes another mode's header";
    EXPECT_FALSE(std::regex_search(source.text, poll)) << source.name << " polls";
  }
  EXPECT_GT(sources.size(), 20u);
}

// A mode's command or event kept in capture compiles and works, so only its owner in the tables tells:
// capture registers, calls and emits none that another subsystem owns.
TEST(CaptureWalls, CaptureCarriesNoModesCommandsNorEvents) {
  const std::vector<Source> sources = capture_sources();
  for (const core::CommandDef& def : core::command_table()) {
    if (def.handler_file.starts_with("src/capture/")) {
      EXPECT_TRUE(capture_owns(def.owner)) << def.name << " belongs to " << core::subsystem_name(def.owner);
    }
    if (capture_owns(def.owner)) continue;
    const std::string quoted = "\"" + std::string(def.name) + "\"";
    for (const Source& source : sources)
      EXPECT_EQ(source.text.find(quoted), std::string::npos) << source.name << " names " << def.name;
  }

  const std::map<std::string, std::string> constants = event_constants();
  ASSERT_FALSE(constants.empty());
  const std::regex event_use(R"(events::(k\w+))");
  for (const Source& source : sources) {
    for (std::sregex_iterator it(source.text.begin(), source.text.end(), event_use), end; it != end; ++it) {
      const auto name = constants.find((*it)[1]);
      ASSERT_NE(name, constants.end()) << (*it)[1] << " is not in the event table";
      const core::EventDef* def = core::find_event_def(name->second);
      ASSERT_NE(def, nullptr) << name->second;
      EXPECT_TRUE(capture_owns(def->owner)) << source.name << " emits " << def->name << ", another subsystem's event";
    }
    for (const core::EventDef& def : core::event_table()) {
      if (capture_owns(def.owner)) continue;
      const std::string quoted = "\"" + std::string(def.name) + "\"";
      EXPECT_EQ(source.text.find(quoted), std::string::npos) << source.name << " names " << def.name;
    }
  }
}

}  // namespace
}  // namespace tovenix::capture
