#pragma once
// Starts a program with posix_spawn, in a session of its own so it outlives this process.

#include "platform/process_launcher.h"

namespace tovenix::platform::linux {

class SpawnLauncher final : public ProcessLauncher {
 public:
  Status start(const std::filesystem::path& program, const std::vector<std::string>& args) override;
  void exit_now(int code) override;
};

}  // namespace tovenix::platform::linux
