#include "record/export/export_recording.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>

#include "core/ops_fields.h"

namespace tovenix::record {
namespace fs = std::filesystem;
namespace {

// Shared by every export of the process, so two exports in one millisecond still get their own copy.
std::atomic<std::uint64_t> g_export_counter{0};

constexpr double kMinimumSpan = 0.1;

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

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
  fs::create_directories(folder, ignored);
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  const fs::path copy = folder / export_working_name(ms, g_export_counter.fetch_add(1));
  std::error_code copied;
  fs::copy_file(request.source, copy, fs::copy_options::overwrite_existing, copied);
  if (copied) {
    remove_quietly(copy);
    return fail(std::string(kRecordingGoneText));
  }
  auto result = run_format(request, copy, ExportTicker(watch));
  remove_quietly(copy);
  return result;
}

}  // namespace

Status ExportTicker::tick(double fraction) {
  if (!watch_) return {};
  if (watch_->cancelled && watch_->cancelled->load()) return fail(std::string(kExportCancelledText));
  if (!watch_->progress || !std::isfinite(fraction)) return {};
  const double whole = from_ + (to_ - from_) * std::clamp(fraction, 0.0, 1.0);
  if (last_ >= 0 && whole - last_ < 0.01) return {};
  last_ = whole;
  watch_->progress(whole);
  return {};
}

bool is_plain_file(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::regular && !error;
}

std::string export_working_name(std::int64_t unix_ms, std::uint64_t counter) {
  return "tovenix-export-" + std::to_string(unix_ms) + "-" + std::to_string(counter) + ".mp4";
}

std::pair<double, double> clamp_trim_range(double start, double end, double total) {
  const double t = std::isfinite(total) && total > 0 ? total : 0.0;
  if (t <= kMinimumSpan) return {0.0, t};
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
