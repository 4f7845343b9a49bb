#include "base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace tovenix {
namespace {

// `error_text` turns an errno value into the caller's kind of text. A write that stores nothing would
// otherwise be retried for ever.
Status write_all(int fd, std::string_view bytes, std::string (*error_text)(int)) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return fail(error_text(errno));
    if (wrote == 0) return fail("failed to write whole buffer");
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return {};
}

// Flushes the folder at `dir`. File systems that cannot flush a folder say so with EINVAL; their
// entries are as durable as they get, so that is no failure.
Status sync_folder(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  Status synced;
  if (::fsync(fd) != 0 && errno != EINVAL) synced = fail(os_error_text(errno));
  ::close(fd);
  return synced;
}

}  // namespace

std::string system_error_text(int error) { return std::error_code(error, std::generic_category()).message(); }

namespace {

// Reads into `bytes` until it is full or the file ends, then closes `fd`; `bytes` keeps what was read.
Status read_and_close(int fd, std::string& bytes) {
  std::size_t filled = 0;
  Status read;
  while (filled < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      read = fail(system_error_text(errno));
      break;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ::close(fd);
  bytes.resize(filled);
  return read;
}

}  // namespace

Result<std::string> read_file_prefix(const std::filesystem::path& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(system_error_text(errno));
  std::string bytes(limit, '\0');
  if (Status read = read_and_close(fd, bytes); !read) return fail(read.error());
  return bytes;
}

Result<std::optional<std::string>> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return std::nullopt;
  if (fd < 0) return fail(system_error_text(errno));
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (!regular || static_cast<std::uintmax_t>(info.st_size) > max_bytes) {
    ::close(fd);
    return std::nullopt;
  }
  // One byte more than the size read, to see a file that grew meanwhile.
  std::string bytes(static_cast<std::size_t>(info.st_size) + 1, '\0');
  if (Status read = read_and_close(fd, bytes); !read) return fail(read.error());
  if (bytes.size() > max_bytes) return std::nullopt;
  return bytes;
}

Status write_file_synced(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return fail(system_error_text(errno));
  // O_CREAT keeps the mode of a file left behind by an interrupted write; set it again.
  Status written;
  if (::fchmod(fd, mode) != 0) written = fail(system_error_text(errno));
  if (written) written = write_all(fd, bytes, system_error_text);
  if (written && ::fsync(fd) != 0) written = fail(system_error_text(errno));
  if (::close(fd) != 0 && written) written = fail(system_error_text(errno));
  return written;
}

void remove_file_quietly(const std::filesystem::path& path) { ::unlink(path.c_str()); }

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

std::string os_error_text(int error) {
  return system_error_text(error) + " (os error " + std::to_string(error) + ")";
}

Result<bool> write_new_file(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
  // O_EXCL refuses any existing entry, a link included, so nothing outside the folder is written.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0 && errno == EEXIST) return false;
  if (fd < 0) return fail(os_error_text(errno));
  Status written = write_all(fd, bytes, os_error_text);
  if (::close(fd) != 0 && written) written = fail(os_error_text(errno));
  if (!written) return fail(written.error());
  return true;
}

Status overwrite_existing_file(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  Status written;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      written = fail(os_error_text(n < 0 ? errno : EIO));
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (written && ::fsync(fd) != 0) written = fail(os_error_text(errno));
  if (::close(fd) != 0 && written) written = fail(os_error_text(errno));
  return written;
}

Status sync_existing_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  Status synced;
  if (::fsync(fd) != 0) synced = fail(os_error_text(errno));
  if (::close(fd) != 0 && synced) synced = fail(os_error_text(errno));
  return synced;
}

Status rename_synced(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(os_error_text(errno));
  std::filesystem::path dir = to.parent_path();
  return sync_folder(dir.empty() ? std::filesystem::path(".") : dir);
}

}  // namespace tovenix
