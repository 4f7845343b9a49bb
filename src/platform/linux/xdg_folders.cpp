/*
 * Works out the user's folders from the environment, with the home folder as the fallback, and
 * prepares a temporary folder that only the user can enter. An absolute variable wins over a fixed
 * subfolder of home, and home itself comes from HOME or else the password database. The pictures
 * folder is looked up first in a settings file inside the config folder. Lookups answer with an
 * empty optional when nothing usable is found, while the temporary folder answers with an error
 * text.
 */
#include "platform/linux/xdg_folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace tovenix::platform::linux {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> passwd_home() {
  // sysconf gives -1 when the system names no size, and the value is only a hint in any case, so
  // the loop below can still enlarge the buffer.
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    // From 16384 bytes, six doublings reach 1 MiB; a further ERANGE at that size ends the lookup
    // with no home.
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // A return code of 0 with `found` still null means the user has no entry.
    if (rc != 0 || !found || !found->pw_dir || found->pw_dir[0] != '/') return std::nullopt;
    // pw_dir points into `buffer`, so the path must be copied out before the function returns.
    return fs::path(found->pw_dir);
  }
}

std::optional<fs::path> home_dir() {
  if (auto home = absolute_env("HOME")) return home;
  return passwd_home();
}

// $NAME when it is absolute, else the home folder joined with `fallback`.
std::optional<fs::path> xdg_dir(const char* name, const char* fallback) {
  if (auto dir = absolute_env(name)) return dir;
  if (auto home = home_dir()) return *home / fallback;
  return std::nullopt;
}

// Reads the double-quoted value of `key` on a line `KEY="value"`, undoing backslash escapes.
std::optional<std::string> quoted_value(std::string_view line, std::string_view key) {
  auto skip_blanks = [&line] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  };
  skip_blanks();
  if (!line.starts_with(key)) return std::nullopt;
  line.remove_prefix(key.size());
  skip_blanks();
  // This also rejects longer names that begin with the key: for XDG_PICTURES_DIR2 the next
  // character is 2, not an equals sign.
  if (!line.starts_with('=')) return std::nullopt;
  line.remove_prefix(1);
  skip_blanks();
  if (!line.starts_with('"')) return std::nullopt;
  line.remove_prefix(1);
  std::string value;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') return value;
    // The character after a backslash is taken as it is, so an escaped quote does not end the
    // value.
    if (line[i] == '\\' && i + 1 < line.size()) ++i;
    value.push_back(line[i]);
  }
  return std::nullopt;  // no closing quote: not a valid line
}

// The user-dirs file is shell syntax: a later assignment wins. Values are "$HOME/..." or absolute;
// anything else is ignored.
std::optional<fs::path> user_dir(const fs::path& file, std::string_view key) {
  std::ifstream in(file);
  std::optional<std::string> value;
  for (std::string line; std::getline(in, line);) {
    // A line that does not parse leaves the value found earlier in place.
    if (auto v = quoted_value(line, key)) value = std::move(v);
  }
  if (!value) return std::nullopt;
  constexpr std::string_view kHome = "$HOME";
  std::string_view text = *value;
  if (text.starts_with(kHome) && (text.size() == kHome.size() || text[kHome.size()] == '/')) {
    auto home = home_dir();
    if (!home) return std::nullopt;
    // The slashes after $HOME must go too: joining a path that starts with a slash would replace
    // the home folder instead of extending it.
    text.remove_prefix(kHome.size());
    while (text.starts_with('/')) text.remove_prefix(1);
    return text.empty() ? *home : *home / text;
  }
  if (text.starts_with('/')) return fs::path(text);
  return std::nullopt;
}

std::string errno_text(int err) { return std::strerror(err); }

}  // namespace

std::optional<fs::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

std::optional<fs::path> XdgFolders::roaming_app_data() const { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

std::optional<fs::path> XdgFolders::local_app_data() const { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

std::optional<fs::path> XdgFolders::state_home() const { return xdg_dir("XDG_STATE_HOME", ".local/state"); }

std::optional<fs::path> XdgFolders::pictures() const {
  if (auto config = roaming_app_data()) {
    // A missing file simply yields no lines, so the lookup goes on to the default below.
    if (auto dir = user_dir(*config / "user-dirs.dirs", "XDG_PICTURES_DIR")) return dir;
  }
  if (auto home = home_dir()) return *home / "Pictures";
  return std::nullopt;
}

std::optional<fs::path> XdgFolders::profile() const { return home_dir(); }

std::optional<fs::path> XdgFolders::executable_dir() const {
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error || !exe.is_absolute()) return std::nullopt;
  return exe.parent_path();
}

Result<fs::path> XdgFolders::private_temp() const { return private_temp_folder(); }

Result<fs::path> private_temp_folder() {
  fs::path base = absolute_env("TMPDIR").value_or("/tmp");
  return ensure_private_directory(base / ("tovenix-" + std::to_string(getuid())));
}

// The checks are made on an open descriptor of the folder, so what is checked and what is fixed is
// the same object even if the name is swapped meanwhile.
Result<fs::path> ensure_private_directory(const fs::path& dir) {
  // EEXIST says only that the name is taken, so an existing entry goes through the same checks as
  // a new folder.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail("cannot create the private folder: " + errno_text(errno));
  }
  // O_NOFOLLOW concerns the last part of the path only; links among the parent folders are still
  // followed.
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Saved because lstat below may overwrite errno.
    const int err = errno;
    // With O_DIRECTORY, a link is refused as ENOTDIR or ELOOP depending on its target; tell them apart.
    struct stat entry {};
    // This second look only picks the message; every way out of this block is a failure.
    if ((err == ELOOP || err == ENOTDIR) && lstat(dir.c_str(), &entry) == 0) {
      if (S_ISLNK(entry.st_mode)) return fail("refusing the private folder: it is a symbolic link");
      if (!S_ISDIR(entry.st_mode)) return fail("refusing the private folder: it is not a folder");
    }
    return fail("cannot open the private folder: " + errno_text(err));
  }
  struct stat info {};
  // The outcome is collected here instead of returned, so that each branch reaches the close
  // below. Any mode other than 0700 is replaced, special bits included: 0755, 02700 and 0500 all
  // end as 0700.
  Status status;
  if (fstat(fd, &info) != 0) {
    status = fail("cannot inspect the private folder: " + errno_text(errno));
  } else if (info.st_uid != geteuid()) {
    status = fail("refusing the private folder: it belongs to another user");
  } else if ((info.st_mode & 07777) != 0700 && fchmod(fd, 0700) != 0) {
    status = fail("cannot make the private folder private: " + errno_text(errno));
  }
  close(fd);
  if (!status) return fail(status.error());
  return dir;
}

}  // namespace tovenix::platform::linux
