// The login entry as an XDG autostart file: the Exec quoting, the file written in one rename, read back
// exactly, and never through a symbolic link.

#include <gtest/gtest.h>

#include <fstream>

#include "base/file_io.h"
#include "platform/linux/autostart_login_item.h"
#include "platform/linux/desktop_entry.h"
#include "settings/login_entry.h"
#include "support/test_env.h"

namespace tovenix::platform::linux {
namespace {

namespace fs = std::filesystem;

// Two layers of escaping meet in Exec. Quoting puts a backslash before a dollar sign, backtick,
// quote or backslash, and the entry file's string escaping then doubles each backslash: one
// backslash in the path ends up as four. A percent sign is doubled because a single one starts a
// field code.
TEST(DesktopEntry, ExecQuotingRoundTrips) {
  struct Case {
    const char* path;
    const char* exec;
  };
  const Case cases[] = {
      {"/opt/tovenix/bin/tovenix", R"("/opt/tovenix/bin/tovenix")"},
      {"/home/a b/bin/tovenix", R"("/home/a b/bin/tovenix")"},
      {"/home/100%/tovenix", R"("/home/100%%/tovenix")"},
      {"/home/$HOME/`x`/\"q\"", R"("/home/\\$HOME/\\`x\\`/\\"q\\"")"},
      {"/home/back\\slash", R"("/home/back\\\\slash")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exec_value_for(c.path), c.exec) << c.path;
    auto text = autostart_entry_text(c.path, "Tovenix");
    ASSERT_TRUE(text);
    EXPECT_EQ(program_of_entry(*text), c.path) << *text;
  }
  EXPECT_FALSE(exec_value_for("/tmp/new\nline"));
  // An unquoted Exec is read up to the first space, so the flag is not part of the program.
  EXPECT_EQ(program_of_entry("[Desktop Entry]\nExec=/usr/bin/tovenix --flag\n"), "/usr/bin/tovenix");
  // A hidden entry counts as no entry, even with a usable Exec.
  EXPECT_FALSE(program_of_entry("[Desktop Entry]\nExec=/usr/bin/tovenix\nHidden=true\n"));
  EXPECT_FALSE(program_of_entry("[Other]\nExec=/usr/bin/tovenix\n"));
  EXPECT_FALSE(program_of_entry("[Desktop Entry]\nExec=\"/unterminated\n"));
}

// The item looks up its base directory through the lambda, which reads temp_; temp_ is declared
// first so that it is built before item_ and destroyed after it. entry() has to name the same file
// the item derives from that directory.
class AutostartFile : public ::testing::Test {
 protected:
  fs::path entry() const { return temp_.path() / "autostart/tovenix.desktop"; }
  tovenix::testing::TempDir temp_;
  AutostartLoginItem item_{[this] { return std::optional(temp_.path()); }, "tovenix.desktop", "Tovenix"};
};

TEST_F(AutostartFile, WrittenReadAndRemoved) {
  // A missing file is a successful read holding nothing, unlike the failed read a symbolic link
  // gives.
  EXPECT_EQ(item_.read_entry().value(), std::nullopt);
  auto exe = item_.executable_path();
  ASSERT_TRUE(exe);
  ASSERT_TRUE(item_.write_entry(*exe));
  EXPECT_EQ(item_.read_entry().value(), *exe);
  EXPECT_EQ(settings::read_launch_at_login(item_), true);
  // A missing validator fails the test without ending it, so the checks below still run.
  if (std::system("command -v desktop-file-validate >/dev/null") != 0) {
    ADD_FAILURE() << "desktop-file-validate (desktop-file-utils) is not installed";
  } else {
    EXPECT_EQ(std::system(("desktop-file-validate " + entry().string()).c_str()), 0);
  }
  EXPECT_EQ(fs::status(entry()).permissions() & fs::perms::all, fs::perms(0644));
  ASSERT_TRUE(item_.remove_entry());
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_TRUE(item_.remove_entry());  // nothing there counts as done
  EXPECT_EQ(settings::apply_launch_at_login(item_, true), true);
  EXPECT_EQ(settings::apply_launch_at_login(item_, false), false);
}

TEST_F(AutostartFile, NeverThroughASymbolicLink) {
  const fs::path elsewhere = temp_.path() / "elsewhere.desktop";
  // The target is a well-formed entry, so a read that followed the link would succeed with
  // /usr/bin/other instead of failing.
  std::ofstream(elsewhere) << "[Desktop Entry]\nType=Application\nName=X\nExec=/usr/bin/other\n";
  fs::create_directories(entry().parent_path());
  fs::create_symlink(elsewhere, entry());
  EXPECT_FALSE(item_.read_entry());  // a link is an error, not an entry
  ASSERT_TRUE(item_.write_entry("/opt/tovenix/bin/tovenix"));
  // The write replaces the link itself with a regular file; the target must keep its old bytes.
  EXPECT_FALSE(fs::is_symlink(entry()));
  EXPECT_EQ(*read_file_prefix(elsewhere, 4096), "[Desktop Entry]\nType=Application\nName=X\nExec=/usr/bin/other\n");
  EXPECT_EQ(item_.read_entry().value(), "/opt/tovenix/bin/tovenix");
}

}  // namespace
}  // namespace tovenix::platform::linux
