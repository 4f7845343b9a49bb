#pragma once
// Ending a running recording: the stop point of the annotation time line, the barrier that proves every
// change the page sent has arrived, the threads stopped in order, and what the page is told about the
// file.

#include <cstdint>
#include <optional>
#include <string>

namespace tovenix::core {
class App;
}

namespace tovenix::record {

struct StopResult {
  double seconds = 0;
  std::string path;
  bool ok = false;
  bool sealed = false;
  std::optional<std::string> failure;
};

// The stop's answer as the page reads it: {"seconds","path","ok","sealed","failure"}.
std::string stop_result_json(const StopResult& result);

// The stop body: takes the release lock for its whole run. Never fails; problems are in the result.
StopResult stop_recording(core::App& app, std::optional<double> front_ms, std::optional<std::uint64_t> last_seq,
                          std::optional<std::uint64_t> session);

// The barrier's verdict over the log at the stop: the failure text, or none when it passed (the log is
// then sealed). Writes the "record-mark-barrier" line.
std::optional<std::string> seal_annotation_barrier(struct AnnotationLog& log);

}  // namespace tovenix::record
