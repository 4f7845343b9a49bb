#pragma once
// Starting another program without waiting for it, and ending this process at once.

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace tovenix::platform {

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Starts `program` with `args` (not through a shell), detached from this process; fails when it cannot
  // be started.
  virtual Status start(const std::filesystem::path& program, const std::vector<std::string>& args) = 0;
  // Ends this process with `code`, running no clean-up. A fake records the code and returns.
  virtual void exit_now(int code) = 0;
};

}  // namespace tovenix::platform
