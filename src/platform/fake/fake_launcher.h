#pragma once
// Records what would be started and the exit code instead of starting or exiting.

#include <optional>
#include <string>
#include <vector>

#include "platform/process_launcher.h"

namespace tovenix::platform::fake {

class FakeLauncher final : public ProcessLauncher {
 public:
  struct Started {
    std::filesystem::path program;
    std::vector<std::string> args;
  };
  std::vector<Started> started;
  std::optional<std::string> start_error;
  std::optional<int> exit_code;

  Status start(const std::filesystem::path& program, const std::vector<std::string>& args) override {
    if (start_error) return fail(*start_error);
    started.push_back({program, args});
    return {};
  }
  void exit_now(int code) override { exit_code = code; }
};

}  // namespace tovenix::platform::fake
