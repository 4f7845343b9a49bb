#include "platform/linux/unix_single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/linux/xdg_folders.h"

namespace tovenix::platform::linux {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// How long a later launch waits for the running instance to confirm an activation, and how long
// the running instance waits for a connected peer to send its request.
constexpr milliseconds kAckTimeout{1000};
constexpr milliseconds kRequestTimeout{1000};
// Display names are short; the cap keeps the socket's path within what an AF_UNIX address holds.
constexpr std::size_t kMaxDisplayChars = 32;
constexpr char kActivateByte = 'A';

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&&) = delete;
  ~UniqueFd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

std::string errno_text() { return std::strerror(errno); }

// $XDG_RUNTIME_DIR is only trusted when it is a real folder of ours that no one else can enter.
bool is_private_folder(const fs::path& dir) {
  struct stat info {};
  if (lstat(dir.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0 &&
         (info.st_mode & 0700) == 0700;
}

Result<fs::path> instance_dir() {
  if (auto runtime = absolute_env("XDG_RUNTIME_DIR"); runtime && is_private_folder(*runtime)) return *runtime;
  auto temp = private_temp_folder();
  if (!temp) return temp;
  return ensure_private_directory(*temp / "run");
}

Result<sockaddr_un> socket_address(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof(address.sun_path)) return fail("the activation socket's path is too long");
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// Waits for one byte until `timeout` has passed; false on time-out, end of stream or error.
bool read_byte(int fd, milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::ceil<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd waiting{fd, POLLIN, 0};
    const int ready = poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char byte = 0;
    const ssize_t got = recv(fd, &byte, 1, MSG_DONTWAIT);
    if (got == 1) return true;
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return false;
  }
}

bool send_byte(int fd) { return send(fd, &kActivateByte, 1, MSG_NOSIGNAL) == 1; }

// Only launches by the same user may activate us; the kernel's record of who connected decides.
bool peer_is_this_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof(peer) && peer.uid == getuid();
}

class UnixActivationChannel final : public ActivationChannel {
 public:
  explicit UnixActivationChannel(UniqueFd listener) : listener_(std::move(listener)) {}

  // A peer of another user, or one that sends nothing in time, is dropped and the wait goes on.
  Status wait() override {
    for (;;) {
      UniqueFd peer(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!peer) {
        if (errno == EINTR) continue;
        return fail(errno_text());
      }
      if (!peer_is_this_user(peer.get()) || !read_byte(peer.get(), kRequestTimeout)) continue;
      // The request has arrived; a launch that gave up before reading the reply changes nothing.
      send_byte(peer.get());
      return {};
    }
  }

 private:
  UniqueFd listener_;
};

}  // namespace

std::string session_suffix() {
  const char* display = std::getenv("DISPLAY");
  if (!display || display[0] == '\0') return {};
  std::string suffix = "-";
  for (const char* c = display; *c && suffix.size() <= kMaxDisplayChars; ++c) {
    const bool kept = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                      *c == '.' || *c == '_' || *c == '-';
    suffix.push_back(kept ? *c : '_');
  }
  return suffix;
}

Result<InstancePaths> instance_paths() {
  auto dir = instance_dir();
  if (!dir) return fail(dir.error());
  const std::string suffix = session_suffix();
  return InstancePaths{*dir / ("Tovenix.SingleInstance.v1" + suffix + ".lock"),
                       *dir / ("Tovenix.Activate.v1" + suffix + ".sock")};
}

UnixSingleInstance::UnixSingleInstance() : paths_(instance_paths()) {}

UnixSingleInstance::~UnixSingleInstance() {
  if (lock_fd_ >= 0) close(lock_fd_);
}

Result<SingleInstance::Claim> UnixSingleInstance::claim() {
  if (lock_fd_ >= 0) return Claim::First;
  if (!paths_) return fail(paths_.error());
  UniqueFd fd(open(paths_->lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return fail(errno_text());
  int rc;
  do {
    rc = flock(fd.get(), LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    if (errno == EWOULDBLOCK) return Claim::AlreadyRunning;
    return fail(errno_text());
  }
  lock_fd_ = fd.release();
  return Claim::First;
}

bool UnixSingleInstance::forward_activation() {
  if (!paths_) return false;
  auto address = socket_address(paths_->socket);
  if (!address) return false;
  // Non-blocking, so a listener whose backlog is full refuses at once instead of holding us up.
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return false;
  if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) return false;
  return send_byte(fd.get()) && read_byte(fd.get(), kAckTimeout);
}

Result<std::unique_ptr<ActivationChannel>> UnixSingleInstance::open_activation_channel() {
  // Opening replaces whatever socket is there. A launch without the guard (its claim failed) may share
  // the session with a running instance, whose socket that is: it must not take its activations away.
  if (lock_fd_ < 0) return fail(std::string(kNotGuardHolder));
  if (!paths_) return fail(paths_.error());
  auto address = socket_address(paths_->socket);
  if (!address) return fail(address.error());
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return fail(errno_text());
  // Only the guard's holder opens the channel, so a socket already there is left from an earlier run.
  if (unlink(paths_->socket.c_str()) != 0 && errno != ENOENT) {
    return fail("cannot remove the old activation socket: " + errno_text());
  }
  if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) return fail(errno_text());
  if (chmod(paths_->socket.c_str(), 0600) != 0) return fail(errno_text());
  if (listen(fd.get(), SOMAXCONN) != 0) return fail(errno_text());
  return std::make_unique<UnixActivationChannel>(std::move(fd));
}

}  // namespace tovenix::platform::linux
