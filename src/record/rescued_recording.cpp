#include "record/rescued_recording.h"

#include <chrono>
#include <string>
#include <vector>

#include "base/i18n_message.h"
#include "base/program_path.h"
#include "capture/capture_service.h"
#include "core/app.h"
#include "core/app_actions.h"
#include "core/main_thread.h"
#include "core/ops_fields.h"
#include "core/ops_log.h"

namespace tovenix::record {

namespace {

// How often a notice held back by an open capture looks again whether the capture has ended.
constexpr std::chrono::milliseconds kCaptureOpenRetry{1000};

// Main thread: shows the notice, or looks again later while a capture is open. On the main thread, a
// capture that is no longer open has also been closed, so the notice takes nothing away from it.
void show_when_no_capture(core::App& app, capture::Notice notice) {
  if (capture::capture_is_open(app)) {
    (void)app.platform.main_loop->post_after(
        kCaptureOpenRetry, [&app, notice = std::move(notice)]() mutable { show_when_no_capture(app, std::move(notice)); });
    return;
  }
  core::show_notice_or_note(app, std::move(notice));
}

}  // namespace

void announce_rescued_recording(core::App& app, const std::filesystem::path& kept) {
  const std::filesystem::path folder = kept.parent_path();
  app.data.record.rescued_folder.set(folder);
  // The text names the file; the folder follows it as the notice's detail line.
  capture::Notice notice{"rescued", build_i18n_message("notice.rescued.body", I18nParam{"name", kept.filename().string()},
                                                       folder.string())};
  (void)core::run_on_main(app, [&app, notice = std::move(notice)]() mutable { show_when_no_capture(app, std::move(notice)); });
}

Status open_rescued_recording_folder(core::App& app) {
  const std::optional<std::filesystem::path> folder = app.data.record.rescued_folder.get();
  if (!folder || !folder->is_absolute()) return fail("No recording was kept in this run.");
  if (!app.platform.launcher) return fail("Programs cannot be started here.");
  const std::optional<std::filesystem::path> opener = find_on_path("xdg-open");
  if (!opener) return fail("No program to open folders with was found (xdg-open).");
  // The folder goes as one argument, never through a shell; it is absolute, so it cannot read as an option.
  const Status started = app.platform.launcher->start(*opener, {folder->string()});
  core::write_ops_event("record-rescued-open", core::OpsFields().flag("ok", started.has_value()));
  return started;
}

}  // namespace tovenix::record
