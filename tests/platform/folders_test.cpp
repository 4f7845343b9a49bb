// Known folders: the private temporary folder's contract for both backends, and the XDG rules of
// the Linux backend.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/fake/fake_platform.h"
#include "platform/linux/xdg_folders.h"
#include "support/test_env.h"

namespace tovenix::platform {
namespace {

namespace fs = std::filesystem;
using tovenix::testing::ScopedEnv;
using tovenix::testing::TempDir;

// Uses lstat rather than stat so that a symbolic link is reported as itself, not as the folder it
// points to. If the call fails, the expectation is recorded and a zeroed struct comes back, so the
// caller's mode checks fail as well.
struct stat lstat_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

// Each backend struct must offer a `folders` member and `place_temp_under`, because the typed
// fixture uses both by name. The fake takes its root directly and needs no environment; the XDG
// one reads it through TMPDIR.
struct FakeFoldersBackend {
  fake::FakeFolders folders;
  void place_temp_under(const fs::path& root, ScopedEnv&) { folders.paths.temp_root = root; }
};

struct XdgFoldersBackend {
  linux::XdgFolders folders;
  void place_temp_under(const fs::path& root, ScopedEnv& env) { env.set("TMPDIR", root.string()); }
};

struct BackendNames {
  // GoogleTest calls this for each type in the list, so the suites show up as FoldersTest/Fake and
  // FoldersTest/Xdg instead of by index.
  template <class T>
  static std::string GetName(int) {
    return std::is_same_v<T, FakeFoldersBackend> ? "Fake" : "Xdg";
  }
};

template <class Backend>
class FoldersTest : public ::testing::Test {
 protected:
  FoldersTest() { backend_.place_temp_under(temp_.path(), env_); }
  Folders& folders() { return backend_.folders; }

  // Declaration order matters: the backend is destroyed first, then the environment guard, and the
  // temporary folder last.
  TempDir temp_;
  ScopedEnv env_;
  Backend backend_;
};

using Backends = ::testing::Types<FakeFoldersBackend, XdgFoldersBackend>;
TYPED_TEST_SUITE(FoldersTest, Backends, BackendNames);

// Fixture members need `this->` here because the base class depends on the type parameter.
TYPED_TEST(FoldersTest, PrivateTempIsAFolderOnlyWeCanEnter) {
  auto first = this->folders().private_temp();
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(first->is_absolute());
  EXPECT_EQ(first->parent_path(), this->temp_.path());
  const struct stat info = lstat_of(*first);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The mask 07777 keeps the setuid, setgid and sticky bits too, so 01700 would fail just as 0755
  // does.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(info.st_uid, geteuid());

  // A second call must accept the folder that the first one made and return the same path.
  auto again = this->folders().private_temp();
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, *first);

  // Removed behind our back (a cleaner of temporary files): made again on the next use.
  fs::remove_all(*first);
  auto remade = this->folders().private_temp();
  ASSERT_TRUE(remade) << remade.error();
  EXPECT_TRUE(fs::is_directory(*remade));
}

// ---- the XDG rules ----

class XdgFoldersTest : public ::testing::Test {
 protected:
  // Clears the XDG variables so that the settings of whoever runs the tests can't leak in. Tests
  // that need one set it themselves.
  XdgFoldersTest() {
    env_.set("HOME", home().string());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) env_.unset(name);
    env_.set("TMPDIR", temp_.path().string());
  }
  fs::path home() const { return temp_.path() / "home"; }
  // The expected name carries the real user id: for uid 1000 it is tovenix-1000 directly under
  // TMPDIR.
  fs::path our_temp() const { return temp_.path() / ("tovenix-" + std::to_string(getuid())); }

  TempDir temp_;
  ScopedEnv env_;
  linux::XdgFolders folders_;
};

TEST_F(XdgFoldersTest, BaseDirectoriesComeFromTheirVariablesWhenAbsolute) {
  struct Dir {
    const char* variable;
    // A pointer to a const member function lets one loop drive all three getters.
    std::optional<fs::path> (linux::XdgFolders::*get)() const;
    const char* fallback;
  };
  const Dir dirs[] = {
      {"XDG_CONFIG_HOME", &linux::XdgFolders::roaming_app_data, ".config"},
      {"XDG_DATA_HOME", &linux::XdgFolders::local_app_data, ".local/share"},
      {"XDG_STATE_HOME", &linux::XdgFolders::state_home, ".local/state"},
  };
  // Values that must count as unset. "~/xdg" is among them because a tilde is not expanded, which
  // leaves it a relative path.
  const std::optional<std::string> ignored[] = {std::nullopt, "", "relative/xdg", "~/xdg"};
  for (const Dir& dir : dirs) {
    for (const auto& value : ignored) {
      SCOPED_TRACE(std::string(dir.variable) + "=" + value.value_or("(unset)"));
      env_.put(dir.variable, value);
      EXPECT_EQ((folders_.*dir.get)(), home() / dir.fallback);
    }
    env_.set(dir.variable, "/srv/xdg");
    EXPECT_EQ((folders_.*dir.get)(), fs::path("/srv/xdg")) << dir.variable;
  }
}

TEST_F(XdgFoldersTest, WithoutHomeTheAccountsHomeFolderIsUsed) {
  const passwd* account = getpwuid(getuid());
  ASSERT_NE(account, nullptr);
  // Copied into a path at once: getpwuid returns static storage that a later lookup, perhaps by
  // the code under test, may overwrite.
  const fs::path account_home = account->pw_dir;
  for (const std::optional<std::string>& home_value : {std::optional<std::string>(), std::optional<std::string>("rel")}) {
    env_.put("HOME", home_value);
    EXPECT_EQ(folders_.profile(), account_home);
    EXPECT_EQ(folders_.roaming_app_data(), account_home / ".config");
  }
  // The same folders_ object has just answered with the account's home, so this also shows that
  // HOME is read anew and not cached.
  env_.set("HOME", home().string());
  EXPECT_EQ(folders_.profile(), home());
}

TEST_F(XdgFoldersTest, PicturesFollowTheUserDirsFile) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // none: no user-dirs file at all
    std::optional<fs::path> expected;  // relative to home when relative
  };
  const Case cases[] = {
      {"no file", std::nullopt, "Pictures"},
      {"home-relative", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "Bilder"},
      {"absolute", "XDG_PICTURES_DIR=\"/srv/shots\"\n", "/srv/shots"},
      {"relative is ignored", "XDG_PICTURES_DIR=\"shots\"\n", "Pictures"},
      {"$HOME prefix of a longer name is ignored", "XDG_PICTURES_DIR=\"$HOMEDIR/x\"\n", "Pictures"},
      {"home itself", "XDG_PICTURES_DIR=\"$HOME/\"\n", ""},
      {"comment", "# XDG_PICTURES_DIR=\"/srv/shots\"\n", "Pictures"},
      {"other keys only", "XDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_PICTURES_DIRS=\"/x\"\n", "Pictures"},
      {"later line wins", "XDG_PICTURES_DIR=\"/a\"\n  XDG_PICTURES_DIR = \"/b\"\n", "/b"},
      {"escapes", "XDG_PICTURES_DIR=\"$HOME/My \\\"Shots\\\" \\$1\"\n", "My \"Shots\" $1"},
      {"no closing quote", "XDG_PICTURES_DIR=\"/srv/shots\n", "Pictures"},
  };
  const fs::path config = temp_.path() / "config";
  env_.set("XDG_CONFIG_HOME", config.string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the previous case's file; otherwise "no file" cases would depend on table order.
    fs::remove_all(config);
    if (c.file) {
      fs::create_directories(config);
      // The unnamed stream closes at the end of this statement, so the text is on disk before
      // pictures() reads it.
      std::ofstream(config / "user-dirs.dirs") << "# written by a test\n" << *c.file;
    }
    const fs::path expected = c.expected->is_absolute() ? *c.expected : home() / *c.expected;
    // An empty expectation means home itself. It is handled apart because home() / "" ends in a
    // slash and would not compare equal to home().
    EXPECT_EQ(folders_.pictures(), c.expected->empty() ? home() : expected);
  }
}

TEST_F(XdgFoldersTest, ExecutableDirHoldsThisProgram) {
  auto dir = folders_.executable_dir();
  ASSERT_TRUE(dir);
  // Compares the files themselves, not the spelling of their paths, so links in the path to the
  // build folder do no harm.
  EXPECT_TRUE(fs::equivalent(*dir / program_invocation_short_name, "/proc/self/exe"));
}

TEST_F(XdgFoldersTest, PrivateTempLivesInTmpdirAndRefusesWhatIsNotOurs) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> prepare;
    const char* error;  // a part of the refusal's text; none: accepted
  };
  const Case cases[] = {
      {"absent", [](const fs::path&) {}, nullptr},
      {"too open, narrowed", [](const fs::path& dir) { fs::create_directory(dir); chmod(dir.c_str(), 0777); }, nullptr},
      {"symbolic link to a private folder",
       [](const fs::path& dir) {
         fs::path target = dir.string() + "-target";
         fs::create_directory(target);
         // Set explicitly because the umask shapes the mode of a new folder. With the target
         // private and ours, the link itself is the only ground for refusal.
         chmod(target.c_str(), 0700);
         fs::create_directory_symlink(target, dir);
       },
       "symbolic link"},
      {"a file", [](const fs::path& dir) { std::ofstream(dir) << "x"; }, "not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(our_temp());
    // Removing a link leaves its target in place, so the target needs its own removal.
    fs::remove_all(our_temp().string() + "-target");
    c.prepare(our_temp());
    auto result = folders_.private_temp();
    if (!c.error) {
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(*result, our_temp());
      // For the "too open" case this shows 0777 narrowed to 0700, not merely accepted.
      EXPECT_EQ(lstat_of(our_temp()).st_mode & 07777, 0700u);
    } else {
      ASSERT_FALSE(result);
      EXPECT_NE(result.error().find(c.error), std::string::npos) << result.error();
    }
  }
}

TEST_F(XdgFoldersTest, PrivateTempOfAnotherUserIsRefusedAndLeftAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can make a folder that belongs to another user";
  fs::create_directory(our_temp());
  ASSERT_EQ(chown(our_temp().c_str(), 65534, 65534), 0);
  // 0755 differs from the 0700 that private_temp() gives its own folders, so any narrowing would
  // show in the last check. Root could change this mode, so only the code's own refusal keeps it
  // as it is.
  ASSERT_EQ(chmod(our_temp().c_str(), 0755), 0);
  auto result = folders_.private_temp();
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("another user"), std::string::npos) << result.error();
  EXPECT_EQ(lstat_of(our_temp()).st_mode & 07777, 0755u);
}

}  // namespace
}  // namespace tovenix::platform
