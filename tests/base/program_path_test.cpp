#include "base/program_path.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/test_env.h"

namespace tovenix {
namespace {

namespace fs = std::filesystem;

void make_program(const fs::path& path, bool executable) {
  std::ofstream(path) << "#!/bin/sh\n";
  fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

// Only an executable regular file counts, in the first absolute PATH entry that has one.
TEST(FindOnPath, TakesTheFirstExecutableFileOfAnAbsoluteEntry) {
  testing::ScopedEnv env;
  testing::TempDir work, plain, folder, program;
  // A relative entry would find this one from the working folder.
  fs::create_directory(work.path() / "bin");
  make_program(work.path() / "bin" / "tool", true);
  const fs::path was = fs::current_path();
  fs::current_path(work.path());
  make_program(work.path() / "tool", true);  // and an empty entry this one
  make_program(plain.path() / "tool", false);
  fs::create_directory(folder.path() / "tool");
  make_program(program.path() / "tool", true);

  env.set("PATH", "::bin:" + plain.path().string() + ":" + folder.path().string() + ":" +
                      program.path().string() + ":" + plain.path().string());
  EXPECT_EQ(find_on_path("tool"), program.path() / "tool");
  EXPECT_EQ(find_on_path("missing"), std::nullopt);

  env.set("PATH", plain.path().string() + ":" + folder.path().string());
  EXPECT_EQ(find_on_path("tool"), std::nullopt);
  env.unset("PATH");
  EXPECT_EQ(find_on_path("tool"), std::nullopt);
  fs::current_path(was);
}

}  // namespace
}  // namespace tovenix
