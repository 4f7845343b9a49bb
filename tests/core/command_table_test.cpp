// The command table's pointers for a reader: the file that registers each command, and the few
// commands no page calls. Both are checked against the sources, so they stay true as code moves.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "core/command_table.h"

namespace tovenix::core {
namespace {

namespace fs = std::filesystem;

const fs::path kRoot = TOVENIX_SOURCE_DIR;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A registration names the command as a literal right after `add(` or `{`, as the registry's add and
// the tables of name and handler do.
bool registers(const std::string& source, std::string_view command) {
  const std::regex registration(R"((add\(|\{)\s*")" + std::string(command) + R"(")");
  return std::regex_search(source, registration);
}

TEST(CommandTable, EachCommandNamesTheFileThatRegistersIt) {
  for (const CommandDef& def : command_table()) {
    SCOPED_TRACE(std::string(def.name));
    ASSERT_FALSE(def.handler_file.empty());
    const fs::path file = kRoot / def.handler_file;
    ASSERT_TRUE(fs::is_regular_file(file)) << def.handler_file << " does not exist";
    EXPECT_TRUE(registers(read_text(file), def.name)) << def.handler_file << " does not register it";
    // A reader looking for a command's handler opens the subsystem's command files first.
    EXPECT_TRUE(def.handler_file.ends_with("_commands.cpp")) << def.handler_file << " is not a command file";
  }
}

// The page's own sources: its runtime, shell and views, without the generated contract.
std::string page_sources() {
  std::string all;
  for (const char* folder : {"web/runtime", "web/shell", "web/views"}) {
    for (const auto& entry : fs::recursive_directory_iterator(kRoot / folder)) {
      const fs::path& path = entry.path();
      if (!entry.is_regular_file() || path.filename() == "contract.gen.ts") continue;
      if (path.extension() == ".ts" || path.extension() == ".tsx") all += read_text(path);
    }
  }
  return all;
}

TEST(CommandTable, SaysWhichCommandsNoPageCalls) {
  const std::string page = page_sources();
  ASSERT_FALSE(page.empty());
  for (const CommandDef& def : command_table()) {
    const std::string name(def.name);
    const bool called = page.find("'" + name + "'") != std::string::npos || page.find('"' + name + '"') != std::string::npos;
    if (def.no_page_caller.empty()) {
      EXPECT_TRUE(called) << name << " has no caller in the page; the table should say why";
    } else {
      EXPECT_FALSE(called) << name << " is called by the page, though the table says: " << def.no_page_caller;
    }
  }
}

}  // namespace
}  // namespace tovenix::core
