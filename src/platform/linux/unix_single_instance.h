#pragma once
// One instance per graphical session: an exclusive flock on a lock file is the guard, and an AF_UNIX
// stream socket beside it carries activation requests from later launches. Both live in
// $XDG_RUNTIME_DIR, or in a private folder under the private temporary folder when that is unset or
// not private to this user, and their names carry the display so two sessions of one user are apart.
// Where they are is settled when the object is made, from the environment the launch started with.

#include <filesystem>
#include <string>

#include "platform/single_instance.h"

namespace tovenix::platform::linux {

struct InstancePaths {
  std::filesystem::path lock;
  std::filesystem::path socket;
};

class UnixSingleInstance final : public SingleInstance {
 public:
  UnixSingleInstance();
  ~UnixSingleInstance() override;  // lets go of the guard; the program keeps this object until it exits
  UnixSingleInstance(const UnixSingleInstance&) = delete;
  UnixSingleInstance& operator=(const UnixSingleInstance&) = delete;

  Result<Claim> claim() override;
  // Connects, sends one byte and waits up to one second for the running instance's one-byte reply.
  bool forward_activation() override;
  Result<std::unique_ptr<ActivationChannel>> open_activation_channel() override;

 private:
  Result<InstancePaths> paths_;
  int lock_fd_ = -1;
};

// The lock file and socket for the current session (creating the fallback folder if it is needed).
Result<InstancePaths> instance_paths();

// "-" and $DISPLAY with every character outside [A-Za-z0-9._-] replaced by '_'; empty without a display.
std::string session_suffix();

}  // namespace tovenix::platform::linux
