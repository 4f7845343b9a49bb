#pragma once
// The process's operations log sent to a folder of the test's own while a `LogCapture` lives, so a test
// can read back the lines its code wrote.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/ops_log.h"
#include "support/test_env.h"

namespace tovenix::testing {

class LogCapture {
 public:
  LogCapture() {
    env_.set("TOVENIX_OPS_LOG", "on");
    env_.unset("LOCALAPPDATA");
    core::OpsLogPlaces places;
    places.exe_dir = dir_.path();
    core::configure_ops_log(places);
  }
  ~LogCapture() { core::configure_ops_log({}); }

  std::string text() const {
    std::ifstream in(dir_.path() / "ops.jsonl");
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The log's lines that contain `part`.
  std::vector<std::string> lines_with(const std::string& part) const {
    std::vector<std::string> found;
    std::ifstream in(dir_.path() / "ops.jsonl");
    for (std::string line; std::getline(in, line);) {
      if (line.find(part) != std::string::npos) found.push_back(line);
    }
    return found;
  }

 private:
  ScopedEnv env_;
  TempDir dir_;
};

}  // namespace tovenix::testing
