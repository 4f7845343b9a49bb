#include "platform/linux/autostart_login_item.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/file_io.h"
#include "platform/linux/desktop_entry.h"

namespace tovenix::platform::linux {
namespace {

namespace fs = std::filesystem;

// An autostart entry is a few lines; anything larger is not one of ours and is not read whole.
constexpr std::size_t kMaxEntryBytes = 64 * 1024;

std::string could_not(std::string_view verb, int error) {
  return "Tovenix could not " + std::string(verb) + " the login entry: " + system_error_text(error) + ".";
}

// Reads the file without following a link at its name; ENOENT stays visible to the caller.
Result<std::string> read_no_follow(const fs::path& path, int& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = errno;
    return fail("open");
  }
  struct stat info {};
  std::string text;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = S_ISREG(info.st_mode) ? errno : EINVAL;
    ::close(fd);
    return fail("stat");
  }
  char buffer[4096];
  while (text.size() < kMaxEntryBytes) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      ::close(fd);
      return fail("read");
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

}  // namespace

AutostartLoginItem::AutostartLoginItem(std::function<std::optional<fs::path>()> config_home, std::string file_name,
                                       std::string app_name)
    : config_home_(std::move(config_home)), file_name_(std::move(file_name)), app_name_(std::move(app_name)) {}

Result<std::string> AutostartLoginItem::executable_path() const {
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error) return fail("Tovenix could not find its own executable: " + error.message());
  return exe.string();
}

Result<fs::path> AutostartLoginItem::entry_path() const {
  auto home = config_home_ ? config_home_() : std::nullopt;
  if (!home) return fail("Tovenix could not find the user's configuration folder.");
  return *home / "autostart" / file_name_;
}

Result<std::optional<std::string>> AutostartLoginItem::read_entry() const {
  auto path = entry_path();
  if (!path) return fail(path.error());
  int error = 0;
  auto text = read_no_follow(*path, error);
  if (!text) {
    if (error == ENOENT || error == ENOTDIR) return std::optional<std::string>();
    // ELOOP: a link sits at the entry's name; it is not ours to follow.
    return fail(could_not("read", error));
  }
  return program_of_entry(*text);
}

Status AutostartLoginItem::write_entry(std::string_view program) {
  auto path = entry_path();
  if (!path) return fail(path.error());
  auto text = autostart_entry_text(program, app_name_);
  if (!text) return fail("Tovenix could not write the login entry: " + text.error() + ".");
  std::error_code dir_error;
  fs::create_directories(path->parent_path(), dir_error);
  if (dir_error) return fail("Tovenix could not update the login entry: " + dir_error.message() + ".");
  // A fresh sibling, then one rename: the entry is either the old one or the whole new one, and a link
  // at the entry's name is replaced rather than written through.
  const fs::path temp = path->parent_path() / ("." + file_name_ + "." + std::to_string(current_process_id()) + ".new");
  remove_file_quietly(temp);
  auto written = write_new_file(temp, *text, 0644);
  if (!written || !*written) {
    remove_file_quietly(temp);
    return fail("Tovenix could not update the login entry: " + (written ? std::string("the file is in use") : written.error()) + ".");
  }
  if (::rename(temp.c_str(), path->c_str()) != 0) {
    const int error = errno;
    remove_file_quietly(temp);
    return fail(could_not("update", error));
  }
  return {};
}

Status AutostartLoginItem::remove_entry() {
  auto path = entry_path();
  if (!path) return fail(path.error());
  if (::unlink(path->c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) return fail(could_not("remove", errno));
  return {};
}

}  // namespace tovenix::platform::linux
