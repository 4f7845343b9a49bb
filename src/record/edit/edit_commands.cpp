/*
 * Answers the page's commands for a finished recording: trimming, clock text, saving, copying,
 * discarding and cancelling an export. Saving and copying take the same path: check the format,
 * find the temporary recording, settle a target path, run the export on the blocking pool, then
 * clear the unsaved flag and write to the ops log. They differ in the target: a save asks the user
 * through a dialog on the main thread, a copy writes into a private temp folder and hands the file
 * to the clipboard. Running exports are listed in shared state under a lock, which is how a cancel
 * command reaches them.
 */
#include "record/edit/edit_commands.h"

#include <memory>
#include <mutex>
#include <system_error>

#include <nlohmann/json.hpp>

#include "picture/clip_file.h"
#include "picture/clipboard_writer.h"
#include "picture/output_naming.h"
#include "core/app.h"
#include "core/blocking_pool.h"
#include "core/event_table.h"
#include "core/ops_fields.h"
#include "core/ops_log.h"
#include "core/ops_sanitizer.h"
#include "core/prefs.h"
#include "record/edit/export_run.h"
#include "record/edit/record_clock.h"
#include "record/export/export_recording.h"
#include "record/recording_service.h"
#include "record/temp_recording_path.h"

namespace tovenix::record::edit {
namespace fs = std::filesystem;
namespace {

// Reported when the dialog task goes away without giving an answer.
constexpr std::string_view kClosedChannelText = "receiving on a closed channel";

// The error code overload keeps a failed removal from throwing, so the caller can still return the
// error that led here.
void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// The save dialog on the main thread, waited for without limit: the user may take their time.
Result<std::optional<fs::path>> ask_on_main(core::App& app, platform::SaveDialogOptions options) {
  if (!app.platform.save_dialog) return fail("No save dialog is available on this desktop.");
  using Answer = Result<std::optional<fs::path>>;
  // Shared between this function and the posted task, which fulfils it on the main thread.
  auto promise = std::make_shared<std::promise<Answer>>();
  std::future<Answer> reply = promise->get_future();
  platform::SaveDialog* dialog = app.platform.save_dialog.get();
  auto posted = core::run_on_main(app, [promise, dialog, options = std::move(options)]() mutable {
    promise->set_value(dialog->ask(options));
  });
  if (!posted) return fail(posted.error());
  // Leaves the posted task as the promise's only owner. If that task is destroyed without running,
  // the promise breaks and the wait below ends; with a reference kept here it would wait forever.
  promise.reset();
  auto answer = core::recv_timeout(reply, std::chrono::milliseconds::max());
  // This layer means no answer came at all. The answer itself still carries the dialog's own
  // failure, or an empty path when the user cancelled.
  if (!answer) return fail(std::string(kClosedChannelText));
  return std::move(*answer);
}

// A saved or copied recording may be left behind: the updater need not wait for it any longer.
void note_recording_kept(core::App& app) { app.data.record.finished_unsaved.store(false); }

std::string path_kind(core::App& app, const fs::path& path) {
  return std::string(core::classify_path(path.string(), core::ops_log_places(*app.platform.folders)));
}

}  // namespace

// Doubles as the check for supported formats. The match is exact and lower case: "mp4" gives
// "MP4", while "MP4" or ".mp4" gives nothing and the export commands refuse it.
std::optional<std::string_view> format_label(std::string_view format) {
  if (format == "webm") return "WebM";
  if (format == "mp4") return "MP4";
  if (format == "gif") return "GIF";
  return std::nullopt;
}

Result<core::Reply> record_trim(double start, double end, double total) {
  const auto [s, e] = clamp_trim_range(start, end, total);
  return core::Reply::json(nlohmann::json{{"start", s}, {"end", e}}.dump());
}

// Text that does not parse is answered with null rather than an error, so the page can tell it
// from a failed command.
Result<core::Reply> record_clock(std::string_view text, double start, double end) {
  const auto seconds = parse_record_clock(text, start, end);
  if (!seconds) return core::Reply::null();
  return core::Reply::json(nlohmann::json(*seconds).dump());
}

// Replies true once the file is written and false when the user cancels the dialog; everything
// else that stops it is an error. The guard is held from before the dialog until the function
// returns.
Result<core::Reply> record_save(core::App& app, double start, double end, const std::string& format) {
  core::ExportGuard guard(app.data);
  const auto label = format_label(format);
  if (!label) return fail(std::string(kUnknownFileTypeText));
  auto source = make_temp_recording_path(*app.platform.folders);
  if (!source) return fail(source.error());
  auto temp = app.platform.folders->private_temp();
  if (!temp) return fail(temp.error());
  const picture::LocalStamp now = picture::get_local_now();

  const std::optional<fs::path> folder = core::resolve_save_dir(app.data.core.prefs, *app.platform.folders);
  platform::SaveDialogOptions options;
  options.title = "Save recording";
  options.filter_name = std::string(*label);
  options.filter_extension = format;
  options.folder = folder;
  // With a known folder the suggestion is a free path inside it; without one it is just a file
  // name with index 1.
  options.file_name = folder ? picture::find_free_save_path(*folder, now, format)
                             : picture::make_capture_file_name(now, format, 1);
  options.parent_label = "capture";
  auto chosen = ask_on_main(app, std::move(options));
  if (!chosen) return fail(chosen.error());
  // Cancelling returns before a path is picked or an export registered, and leaves the unsaved
  // flag as it was.
  if (!*chosen) {
    core::write_ops_event("record-save",
                          core::OpsFields().flag("saved", false).flag("cancelled", true).text("format", format));
    return core::Reply::boolean(false);
  }

  auto picked = picture::pick_unique_capture_path(**chosen, now, format);
  if (!picked) return fail(picked.error());
  // Decides the cleanup after a failed export: only a reserved path is deleted, since otherwise
  // the file there may not be this call's to remove.
  const bool reserved = picked->kind == picture::UniquePick::Kind::Reserved;
  ExportRun run(app, format);
  // The lambda borrows the locals and the run's watch by reference, so they must all outlive this
  // call.
  auto exported = core::run_on_blocking_pool(app.tasks, [&] {
    return export_recording({*source, picked->path, start, end, format}, *temp, &run.watch());
  });
  // Two layers of failure: the outer one is the pool's, the inner one the export's. The inner
  // value is the length in seconds that goes to the log.
  if (!exported) return fail(exported.error());
  if (!*exported) {
    if (reserved) remove_quietly(picked->path);
    return fail(exported->error());
  }
  // Done only after a successful export, so a failed one does not change the remembered folder.
  core::remember_save_dir(app.data.core.prefs, picked->path);
  note_recording_kept(app);
  core::write_ops_event("record-save", core::OpsFields()
                                           .flag("saved", true)
                                           .decimals("seconds", **exported, 3)
                                           .text("format", format)
                                           .text("path", path_kind(app, picked->path)));
  return core::Reply::boolean(true);
}

Result<core::Reply> record_copy(core::App& app, double start, double end, const std::string& format) {
  core::ExportGuard guard(app.data);
  if (!format_label(format)) return fail(std::string(kUnknownFileTypeText));
  auto source = make_temp_recording_path(*app.platform.folders);
  if (!source) return fail(source.error());
  auto temp = app.platform.folders->private_temp();
  if (!temp) return fail(temp.error());
  const picture::LocalStamp now = picture::get_local_now();
  const fs::path folder = *temp / picture::kClipFolderName;
  const fs::path proposed = folder / picture::make_capture_file_name(now, format, 1);
  // The fallback target when the folder cannot be created or no unique path is picked. Neither
  // failure is reported here; the export then tries the proposed path, and `reserved` stays false
  // so a failure deletes nothing.
  fs::path target = proposed;
  bool reserved = false;
  std::error_code made;
  fs::create_directories(folder, made);
  if (!made) {
    if (auto picked = picture::pick_unique_capture_path(proposed, now, format)) {
      target = picked->path;
      reserved = picked->kind == picture::UniquePick::Kind::Reserved;
    }
  }

  ExportRun run(app, format);
  auto exported = core::run_on_blocking_pool(app.tasks, [&] {
    return export_recording({*source, target, start, end, format}, *temp, &run.watch());
  });
  if (!exported) return fail(exported.error());
  if (!*exported) {
    if (reserved) remove_quietly(target);
    return fail(exported->error());
  }
  if (auto put = picture::put_file_on_clipboard(*app.platform.clipboard, target); !put) {
    // Needs no `reserved` check, unlike the branch above: the export has succeeded, so the file at
    // the target is its output.
    remove_quietly(target);
    return fail(put.error());
  }
  note_recording_kept(app);
  // The log names only the kind of place the copy went, never the path itself.
  core::write_ops_event("record-copy", core::OpsFields()
                                           .decimals("seconds", **exported, 3)
                                           .text("format", format)
                                           .text("copy", path_kind(app, target)));
  return core::Reply::null();
}

Result<core::Reply> record_discard(core::App& app, std::optional<std::uint64_t> session) {
  if (!session) {
    core::write_ops_event("record-release", core::OpsFields().text("why", "no-session"));
    return core::Reply::null();
  }
  // The engine's release takes the release lock and may wait for a stop: off the main thread. Its
  // failure (there is none to report) is not the page's concern.
  RecordingService* engine = app.record.get();
  (void)core::run_on_blocking_pool(app.tasks, [engine, number = *session] {
    engine->release_recording(number);
    return true;
  });
  return core::Reply::null();
}

// Only raises flags and returns without waiting for the exports to stop. With exports 3 and 4
// running, id 4 flags just the second, no id flags both, and an unknown id such as 9 changes
// nothing and is still answered with null.
Result<core::Reply> record_export_cancel(core::App& app, std::optional<std::uint64_t> id) {
  auto exports = app.data.record_edit.exports.lock();
  for (auto& [number, cancelled] : *exports) {
    if (!id || *id == number) cancelled->store(true);
  }
  return core::Reply::null();
}

Status add_edit_commands(core::CommandRegistry& registry) {
  using core::CommandContext;
  return core::all_added({
      registry.add("record_trim", [](CommandContext&, double s, double e, double t) { return record_trim(s, e, t); }),
      registry.add("record_clock", [](CommandContext&, std::string text, double s, double e) {
        return record_clock(text, s, e);
      }),
      registry.add("record_save", [](CommandContext& ctx, double s, double e, std::string format) {
        return record_save(ctx.app, s, e, format);
      }),
      registry.add("record_copy", [](CommandContext& ctx, double s, double e, std::string format) {
        return record_copy(ctx.app, s, e, format);
      }),
      registry.add("record_discard", [](CommandContext& ctx, std::optional<std::uint64_t> session) {
        return record_discard(ctx.app, session);
      }),
      registry.add("record_export_cancel", [](CommandContext& ctx, std::optional<std::uint64_t> id) {
        return record_export_cancel(ctx.app, id);
      }),
  });
}

}  // namespace tovenix::record::edit
