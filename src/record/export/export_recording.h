#pragma once
// The one entry for turning a finished recording into a user's file: the format check, a private
// working copy of the recording (so a new recording or a discard cannot pull the file away mid-export),
// the format's encoder writing into a staged file beside the destination, and the failure log line.
// Runs to completion on the calling thread; callers run it on a blocking worker.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace tovenix::record {

inline constexpr std::string_view kExportCancelledText = "The export was cancelled.";
inline constexpr std::string_view kRecordingGoneText = "The recording is gone.";
inline constexpr std::string_view kDiskFullText = "The disk is full, so the export could not be written. The recording is kept.";

// How a long export reports how far it got and learns that the user gave up on it. Both parts are
// optional. The fraction runs from 0 to 1 over the whole export and is reported in steps of at least
// one percent.
struct ExportWatch {
  std::function<void(double fraction)> progress;
  const std::atomic<bool>* cancelled = nullptr;
};

// Reports progress through an ExportWatch for one stage of an export that covers [from, to] of the whole.
class ExportTicker {
 public:
  explicit ExportTicker(const ExportWatch* watch, double from = 0, double to = 1)
      : watch_(watch), from_(from), to_(to) {}
  // The stage's own fraction; fails with the cancel text once the user cancelled.
  Status tick(double fraction);
  ExportTicker stage(double from, double to) const {
    return ExportTicker(watch_, from_ + (to_ - from_) * from, from_ + (to_ - from_) * to);
  }

 private:
  const ExportWatch* watch_;
  double from_, to_;
  double last_ = -1;
};

struct ExportRequest {
  std::filesystem::path source;       // the recording's temporary MP4
  std::filesystem::path destination;  // replaced when it exists
  double start_s = 0, end_s = 0;
  std::string format;                 // "gif", "mp4" or "webm", exactly
};

// On success the length in seconds of the written file as measured on it.
Result<double> export_recording(const ExportRequest& request, const std::filesystem::path& temp_root,
                                const ExportWatch* watch = nullptr);

// Copies `source` to `destination` in pieces, ticking after each and stopping at a cancel, so a copy of a
// long recording shows progress and answers a cancel at once. A failed write of a full disk gives the
// disk-full text; any other failure gives `wrap_copy_error` of the system's message.
Status copy_file_ticked(const std::filesystem::path& source, const std::filesystem::path& destination,
                        ExportTicker ticker);

// The text for a failed write into an export's output: a full disk says so, anything else as it is.
std::string export_write_error(const std::string& error);

// Whether the path names a regular file itself, not a link to one.
bool is_plain_file(const std::filesystem::path& path);

// The working copy's name: "tovenix-export-<ms since 1970>-<counter>.mp4".
std::string export_working_name(std::int64_t unix_ms, std::uint64_t counter);

// The trim range clamped to a recording of `total` seconds, at least 0.1 s long where it fits.
std::pair<double, double> clamp_trim_range(double start, double end, double total);

// The formats' own exports; each takes the working copy as its source.
Result<double> export_gif(const std::filesystem::path& source, const std::filesystem::path& destination, double start,
                          double end, ExportTicker ticker);
Result<double> export_mp4_range(const std::filesystem::path& source, const std::filesystem::path& destination,
                                double start, double end, ExportTicker ticker);
Result<double> export_webm(const std::filesystem::path& source, const std::filesystem::path& destination, double start,
                           double end, ExportTicker ticker);

}  // namespace tovenix::record
