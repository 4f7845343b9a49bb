/*
 * Takes an export from request to finished file and holds helpers the formats share.
 * export_recording calls export_with_copy, which copies the source into a working file under the
 * temp root, hands that copy to the format's encoder and then tries to remove it, whether the
 * export worked or not. Each stage gets its own ExportTicker, which maps the stage's fraction onto
 * the whole export and brings a cancel back as an ordinary error. A failure of any step ends in
 * one log event.
 */
#include "record/export/export_recording.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "core/ops_fields.h"
#include "record/mp4_reader.h"

namespace tovenix::record {
namespace fs = std::filesystem;
namespace {

// Shared by every export of the process, so two exports in one millisecond still get their own copy.
std::atomic<std::uint64_t> g_export_counter{0};

constexpr double kMinimumSpan = 0.1;

// The share of the progress bar the working copy takes; the encoding has the rest.
constexpr double kWorkingCopyShare = 0.05;
// A piece of a ticked copy: small enough that a tick comes well within a second on a slow disk.
constexpr std::size_t kCopyPiece = 4u << 20;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::string copy_error(int code) {
  // A used-up quota is reported as a full disk.
  if (code == ENOSPC || code == EDQUOT) return std::string(kDiskFullText);
  return wrap_copy_error(std::generic_category().message(code));
}

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// Whatever is not "gif" or "mp4" goes to the WebM encoder, so the caller has to check the format
// first.
Result<double> run_format(const ExportRequest& request, const fs::path& copy, ExportTicker ticker) {
  if (request.format == "gif") return export_gif(copy, request.destination, request.start_s, request.end_s, ticker);
  if (request.format == "mp4")
    return export_mp4_range(copy, request.destination, request.start_s, request.end_s, ticker);
  return export_webm(copy, request.destination, request.start_s, request.end_s, ticker);
}

Result<double> export_with_copy(const ExportRequest& request, const fs::path& temp_root, const ExportWatch* watch) {
  if (request.format != "webm" && request.format != "gif" && request.format != "mp4")
    return fail("That file type is not ready yet.");
  if (!is_plain_file(request.source)) return fail(std::string(kRecordingGoneText));
  const fs::path folder = temp_root / "tovenix-record";
  std::error_code ignored;
  // A folder that could not be made needs no check here: opening the copy inside it fails next and
  // gives the error.
  fs::create_directories(folder, ignored);
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  const fs::path copy = folder / export_working_name(ms, g_export_counter.fetch_add(1));
  const ExportTicker whole(watch);
  // A cancel during the copy arrives here as well, and the half-written copy has to go in either
  // case.
  if (auto copied = copy_file_ticked(request.source, copy, whole.stage(0, kWorkingCopyShare)); !copied) {
    remove_quietly(copy);
    // Only a recording that is no longer there is gone; a copy that failed for another reason (a full
    // disk above all) leaves the recording as it was and says what went wrong.
    if (!is_plain_file(request.source)) return fail(std::string(kRecordingGoneText));
    return fail(copied.error());
  }
  auto result = run_format(request, copy, whole.stage(kWorkingCopyShare, 1));
  remove_quietly(copy);
  if (!result) return fail(export_write_error(result.error()));
  return result;
}

}  // namespace

Status ExportTicker::tick(double fraction) {
  if (!watch_) return {};
  // Looked at before the progress filters below, so a cancel is seen even without a progress
  // callback or with a fraction that is not finite.
  if (watch_->cancelled && watch_->cancelled->load()) return fail(std::string(kExportCancelledText));
  if (!watch_->progress || !std::isfinite(fraction)) return {};
  // For a stage from 0.05 to 1, a fraction of 0.5 gives 0.05 + 0.95 * 0.5 = 0.525 of the whole.
  const double whole = from_ + (to_ - from_) * std::clamp(fraction, 0.0, 1.0);
  // last_ starts at -1, so the first tick is reported whatever its value. After a report of 0.30,
  // 0.305 is held back and 0.32 goes out. Tickers are passed by value, so each copy keeps its own
  // last_.
  if (last_ >= 0 && whole - last_ < 0.01) return {};
  last_ = whole;
  watch_->progress(whole);
  return {};
}

Status copy_file_ticked(const fs::path& source, const fs::path& destination, ExportTicker ticker) {
  std::error_code sized;
  const std::uintmax_t total = fs::file_size(source, sized);
  FilePtr in(std::fopen(source.c_str(), "rb"));
  if (!in) return fail(copy_error(errno));
  FilePtr out(std::fopen(destination.c_str(), "wb"));
  if (!out) return fail(copy_error(errno));
  std::vector<char> piece(kCopyPiece);
  std::uintmax_t done = 0;
  for (;;) {
    // Ticks before each read, so the round that finds the end of the file reports the full size as
    // done. With an empty file or an unknown size it ticks 0, which still lets a cancel through.
    if (auto going = ticker.tick(total && !sized ? static_cast<double>(done) / static_cast<double>(total) : 0);
        !going)
      return going;
    const std::size_t got = std::fread(piece.data(), 1, piece.size(), in.get());
    // A short read means either the end of the file or an error; only ferror tells them apart.
    if (got < piece.size() && std::ferror(in.get())) return fail(copy_error(errno));
    if (got == 0) break;
    if (std::fwrite(piece.data(), 1, got, out.get()) != got) return fail(copy_error(errno));
    done += got;
  }
  // fclose writes out what is still buffered, so a full disk may show up only here. errno is
  // cleared so that an older code is not reported, and release() keeps the deleter from closing
  // the file a second time.
  errno = 0;
  if (std::fclose(out.release()) != 0) return fail(copy_error(errno));
  return {};
}

std::string export_write_error(const std::string& error) {
  // The encoders and the commit pass the system's own text for the failed write on.
  for (int code : {ENOSPC, EDQUOT})
    if (error.find(std::generic_category().message(code)) != std::string::npos) return std::string(kDiskFullText);
  return error;
}

bool is_plain_file(const fs::path& path) {
  std::error_code error;
  // symlink_status does not follow links, and a missing path gives false rather than an error.
  return fs::symlink_status(path, error).type() == fs::file_type::regular && !error;
}

std::string export_working_name(std::int64_t unix_ms, std::uint64_t counter) {
  return "tovenix-export-" + std::to_string(unix_ms) + "-" + std::to_string(counter) + ".mp4";
}

std::pair<double, double> clamp_trim_range(double start, double end, double total) {
  // An unusable total counts as 0 and gives the range {0, 0}; a recording of 0.1 s or less is
  // taken whole.
  const double t = std::isfinite(total) && total > 0 ? total : 0.0;
  if (t <= kMinimumSpan) return {0.0, t};
  // The start wins over the end: with a total of 10, start 8 and end 3 give {8, 8.1}, and a start
  // of 12 is pulled back to 9.9. A start that is not finite becomes 0, such an end the full
  // length.
  const double s = std::isfinite(start) ? std::clamp(start, 0.0, t - kMinimumSpan) : 0.0;
  const double e = std::isfinite(end) ? std::clamp(end, s + kMinimumSpan, t) : t;
  return {s, e};
}

Result<double> export_recording(const ExportRequest& request, const fs::path& temp_root, const ExportWatch* watch) {
  auto result = export_with_copy(request, temp_root, watch);
  if (!result) {
    core::write_ops_event("record-export-failed", core::OpsFields()
                                                      .text("format", request.format)
                                                      .text("error", result.error())
                                                      .decimals("seconds", request.end_s - request.start_s, 3));
  }
  return result;
}

}  // namespace tovenix::record
