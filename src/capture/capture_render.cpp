/*
 * Turns the session's selection and marks into a clipboard copy or a PNG file, and reads what the
 * clipboard held before. render_current_capture runs under the caller's session lock and records
 * its write in `change_copy`, which lets copy_current skip a copy that is already there.
 * copy_current and save_png first ask for a picture offered in place of the selection, take what
 * they need under the session lock, and release it before the slow work. Clipboard writes made
 * here are recorded through note_clipboard_write, which also keeps track of the clip file to
 * remove later.
 */
#include "capture/capture_render.h"

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "base/file_io.h"
#include "capture/capture_session.h"
#include "picture/clipboard_writer.h"
#include "picture/copied_picture.h"
#include "capture/export_guard.h"
#include "picture/output_naming.h"
#include "picture/png_encode.h"
#include "picture/synced_write.h"
#include "core/blocking_pool.h"
#include "core/ops_fields.h"
#include "core/ops_log.h"
#include "core/ops_sanitizer.h"
#include "core/prefs.h"
#include "marks/png_decode.h"
#include "marks/rasterizer.h"
#include "platform/clipboard.h"
#include "platform/save_dialog.h"

namespace tovenix::capture {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Given to each read separately: a picture, a file list and a text read one after another may take
// up to 3 x 1000 ms.
constexpr milliseconds kEarlierReadLimit{1000};

std::optional<EarlierImage> read_earlier_image(platform::Clipboard& clipboard) {
  auto png = clipboard.read_bytes(platform::kPngFormat, kEarlierReadLimit);
  if (!png || !*png) return std::nullopt;
  // The size is read from what the PNG declares, so a huge picture is turned down without being
  // decoded.
  const auto size = marks::declared_png_size(
      std::span(reinterpret_cast<const std::uint8_t*>((*png)->data()), (*png)->size()));
  if (!size || size->width == 0 || size->height == 0) return std::nullopt;
  // The product is formed in 64 bits, since 100000 x 50000 would overflow 32. Exactly 10000 x
  // 10000 is still kept. A picture refused here does not end the search: read_earlier_clipboard
  // goes on to files and text.
  if (std::uint64_t{size->width} * size->height > kMaxEarlierPixels) {
    core::write_ops_event("clipboard-earlier", core::OpsFields()
                                                   .flag("kept", false)
                                                   .text("why", "picture too large")
                                                   .number("width", size->width)
                                                   .number("height", size->height));
    return std::nullopt;
  }
  return EarlierImage{std::move(**png)};
}

// The clip format the copy setting chooses now.
picture::ClipFormat read_copy_as(core::App& app) { return core::clip_format_of(app.data.core.prefs.lock()->copy_as); }

// The session's selection with its marks drawn, or why there is none.
Result<CapturedImage> render_selection(const CaptureSession& session) {
  if (!session.selection_image) return fail(std::string(kNoSelectionText));
  return marks::render_marks(*session.selection_image, session.marks);
}

core::OpsFields size_fields(const CapturedImage& picture) {
  return core::OpsFields().number("width", picture.width).number("height", picture.height);
}

// Writes the PNG bytes to the chosen path through a temporary sibling, so the chosen file is only
// replaced by the final move. Nothing is left behind on failure.
Result<fs::path> write_png_file(const fs::path& chosen, const picture::LocalStamp& now, std::string_view png) {
  auto pick = picture::pick_unique_capture_path(chosen, now, "png");
  if (!pick) return fail(pick.error());
  // Only a path reserved by this call is removed on failure; a file at any other path is left as
  // it was.
  const bool reserved = pick->kind == picture::UniquePick::Kind::Reserved;
  const auto give_up = [&](std::string text) -> Result<fs::path> {
    if (reserved) remove_file_quietly(pick->path);
    return fail(std::move(text));
  };
  auto sibling = picture::make_temp_sibling_path(pick->path);
  if (!sibling) return give_up(sibling.error());
  // The bytes go into the temporary file first, so a failure up to here has not touched the
  // contents of the target.
  if (auto written = overwrite_existing_file(sibling->temp_path(), png); !written) return give_up(written.error());
  auto moved = picture::write_file_synced(std::move(*sibling));
  if (!moved) return give_up(moved.error());
  return *moved;
}


// Whether the clipboard still holds what the session's last change wrote, in the format chosen now:
// then the selection with its marks is on it already, rendered and encoded as a copy would.
bool clipboard_holds_last_change(const CaptureSession& session, const platform::Clipboard& clipboard,
                                 picture::ClipFormat copy_as) {
  // A different number means somebody has written since: if the last change recorded 41 and the
  // clipboard now reports 42, the copy must be made anew. A changed copy format has the same
  // effect.
  return session.change_copy && session.change_copy->copy_as == copy_as &&
         session.change_copy->sequence == clipboard.sequence_number() && session.selection_image;
}

// A rendered picture as a copy offers it, in the format chosen now.
std::shared_ptr<const picture::CopiedPicture> offer(CapturedImage picture, picture::ClipFormat copy_as) {
  return std::make_shared<const picture::CopiedPicture>(std::make_shared<const CapturedImage>(std::move(picture)),
                                                        copy_as);
}

// What a mode made in place of the selection (a long capture's stitched picture), which copy and save
// take instead; taking it ends the mode's work on it.
std::optional<CapturedImage> take_offered_picture(core::App& app) {
  // The taker is copied out and its lock released before the call, because it can wait for the
  // mode's threads, and offer_capture_picture needs the same lock.
  const PictureTaker take = *app.data.capture.picture_taker.lock();
  if (!take) return std::nullopt;
  return take();
}

// Whether the session's picture is with the long-edit window rather than the overlay.
bool handed_over(const core::App& app) { return app.data.capture.handed_over.load(); }

}  // namespace

// A failed read, a missing format and an empty one are treated alike: the next kind is tried. The
// result is never `ClipboardNotTaken`, so a session that stores it is not read for again.
EarlierClipboard read_earlier_clipboard(platform::Clipboard& clipboard) {
  if (auto image = read_earlier_image(clipboard)) return std::move(*image);
  if (auto files = clipboard.read_file_list(kEarlierReadLimit); files && *files && !(*files)->empty()) {
    return EarlierFiles{std::move(**files)};
  }
  if (auto text = clipboard.read_text(kEarlierReadLimit); text && *text && !(*text)->empty()) {
    return EarlierText{std::move(**text)};
  }
  return ClipboardHeldNothing{};
}

std::optional<EarlierClipboard> prefetch_earlier_clipboard(core::App& app) {
  if (!app.platform.clipboard || handed_over(app)) return std::nullopt;
  {
    // The lock covers only this check, not the read. The session may change meanwhile, which is
    // why render_current_capture tests for `ClipboardNotTaken` once more before it stores the
    // result.
    auto session = app.data.capture.session.lock();
    if (!*session || !std::holds_alternative<ClipboardNotTaken>((*session)->earlier_clipboard)) return std::nullopt;
  }
  return read_earlier_clipboard(*app.platform.clipboard);
}

Status render_current_capture(CaptureSession& session, core::App& app, std::optional<EarlierClipboard> earlier) {
  // Cleared before anything can fail, so that a failed render never lets copy_current take an
  // outdated clipboard for the present selection.
  session.change_copy.reset();
  // While the long-edit window has the picture, a change here leaves the clipboard alone and drops
  // the last PNG instead of keeping one that no longer matches.
  if (handed_over(app)) {
    session.last_png.reset();
    return {};
  }
  // Stored before the write below replaces the clipboard, and only the first time: later renders
  // would find the session's own picture there.
  if (earlier && std::holds_alternative<ClipboardNotTaken>(session.earlier_clipboard)) {
    session.earlier_clipboard = std::move(*earlier);
  }
  auto rendered = render_selection(session);
  if (!rendered) return fail(rendered.error());
  if (!app.platform.clipboard || !app.platform.folders) return fail(std::string(picture::kClipboardBusyText));
  const picture::ClipFormat copy_as = read_copy_as(app);
  auto copied = offer(std::move(*rendered), copy_as);
  auto put = picture::put_capture_on_clipboard(*app.platform.clipboard, *app.platform.folders, copied);
  if (!put) return fail(put.error());
  // Taken out now because `put` is moved away in the next statement.
  const std::uint64_t sequence = put->sequence;
  note_clipboard_write(session, std::move(*put), std::move(copied));
  session.change_copy = ChangeCopy{sequence, copy_as};
  return {};
}

// Leaves `change_copy` to the caller: render_current_capture sets it afterwards, while the
// explicit copies do not. A write that names the same clip file again does not remove it.
void note_clipboard_write(CaptureSession& session, picture::CapturePut put,
                          std::shared_ptr<const picture::CopiedPicture> copied) {
  session.clipboard_seq = put.sequence;
  session.last_png = std::move(copied);
  // The clipboard no longer names the clip file of the session's earlier write.
  if (session.clip_file && *session.clip_file != put.clip_file) remove_file_quietly(*session.clip_file);
  session.clip_file = std::move(put.clip_file);
}

void release_clip_file(const CaptureSession& session, const platform::Clipboard* clipboard) {
  if (!session.clip_file) return;
  // With no clipboard, or no recorded write, the file counts as no longer listed and is removed.
  const bool still_listed =
      clipboard && session.clipboard_seq && clipboard->sequence_number() == *session.clipboard_seq;
  if (!still_listed) remove_file_quietly(*session.clip_file);
}

Result<core::Reply> copy_current(core::App& app) {
  const std::uint64_t started_in = app.data.capture.capture_generation.load();
  const bool long_edit = handed_over(app);
  // The generation alone is not enough, since a capture can end without another beginning. In long
  // edit `capture_open` does not count, so the generation decides: a copy begun in 7 stops once
  // the counter reads 8.
  const auto still_current = [&] {
    return (app.data.capture.capture_open.load() || long_edit) && app.data.capture.capture_generation.load() == started_in;
  };
  // Taking the offered picture ends the mode's work on it and waits for its threads, on the blocking
  // pool: the wait is bounded but long for a worker.
  auto taken = core::run_on_blocking_pool(app.tasks, [&app] { return take_offered_picture(app); });
  // If the pool could not run the job, the copy goes on with the session's selection.
  std::optional<CapturedImage> stitched = taken ? std::move(*taken) : std::nullopt;
  if (!still_current()) return core::Reply::null();

  const picture::ClipFormat copy_as = read_copy_as(app);
  CapturedImage selection;
  std::vector<marks::Mark> marks;
  {
    // Picture and marks are copied under the lock and drawn after it is released, so other
    // commands need not wait for the drawing or the clipboard.
    auto session = app.data.capture.session.lock();
    if (!*session) return fail(std::string(kNothingCapturedText));
    if (!stitched && !(*session)->selection_image) return fail(std::string(kNoSelectionText));
    if (!stitched && app.platform.clipboard && clipboard_holds_last_change(**session, *app.platform.clipboard, copy_as)) {
      // The last change put this very picture on the clipboard, which nobody has replaced since.
      const core::OpsFields fields = size_fields(*(*session)->selection_image);
      // Both events are written although nothing is copied, so the log reads the same as for a
      // full copy.
      core::write_ops_event("copy-begin", fields);
      core::write_ops_event("copy", fields);
      return core::Reply::null();
    }
    if (!stitched) {
      selection = *(*session)->selection_image;
      marks = (*session)->marks;
    }
  }
  // The selection copied above is the copy's own: the marks are drawn straight onto it.
  if (!stitched) marks::draw_marks(selection.pixels, selection.width, selection.height, marks);
  auto copied = offer(stitched ? std::move(*stitched) : std::move(selection), copy_as);
  const core::OpsFields fields = size_fields(*copied->image());
  core::write_ops_event("copy-begin", fields);

  // The outer result tells of the pool, the inner one of the clipboard, and an empty optional says
  // that the capture ended while the job waited, which is no error.
  auto written = core::run_on_blocking_pool(app.tasks, [&]() -> Result<std::optional<picture::CapturePut>> {
    if (!still_current()) return std::optional<picture::CapturePut>{};
    auto put = picture::put_capture_on_clipboard(*app.platform.clipboard, *app.platform.folders, copied);
    if (!put) return fail(put.error());
    return std::optional<picture::CapturePut>(std::move(*put));
  });
  if (!written) return fail(written.error());
  if (!*written) return fail(written->error());
  std::optional<picture::CapturePut>& put = **written;
  // Checked again after the write, so that it is not recorded in the session of a later capture.
  if (!put || !still_current()) return core::Reply::null();
  {
    auto session = app.data.capture.session.lock();
    if (*session) note_clipboard_write(**session, std::move(*put), std::move(copied));
  }
  core::write_ops_event("copy", fields);
  return core::Reply::null();
}

Result<core::Reply> save_png(core::App& app, std::string_view window_label) {
  core::ExportGuard guard(app.data);
  // This failure stands when no session is found, even if a picture was taken from the mode.
  Result<CapturedImage> picture = fail(std::string(kNothingCapturedText));
  std::optional<CapturedImage> stitched = take_offered_picture(app);
  {
    auto session = app.data.capture.session.lock();
    // Rendering happens under the lock, but encoding and the dialog come after it is released: the
    // user may leave the dialog open for long.
    if (*session) picture = stitched ? Result<CapturedImage>(std::move(*stitched)) : render_selection(**session);
  }
  if (!picture) return fail(picture.error());
  auto png = picture::encode_png(*picture);
  if (!png) return fail(png.error());

  // One timestamp serves both the suggested name and the final choice of path, so the two cannot
  // differ by a second.
  const picture::LocalStamp now = picture::get_local_now();
  const std::optional<fs::path> folder = core::resolve_save_dir(app.data.core.prefs, *app.platform.folders);
  platform::SaveDialogOptions options;
  options.title = "Save screenshot";
  options.filter_name = "PNG";
  options.filter_extension = "png";
  options.folder = folder;
  // Without a known folder there is nothing to check for taken names, so the suggestion is simply
  // number 1.
  options.file_name =
      folder ? picture::find_free_save_path(*folder, now, "png") : picture::make_capture_file_name(now, "png", 1);
  options.parent_label = std::string(window_label);
  if (!app.platform.save_dialog) return fail("No save dialog is available on this desktop.");
  auto chosen = app.platform.save_dialog->ask(options);
  if (!chosen) return fail(chosen.error());
  // Closing the dialog is an answer, not a failure, and the save folder stays as remembered.
  if (!*chosen) {
    core::write_ops_event("save", core::OpsFields().flag("saved", false));
    return core::Reply::boolean(false);
  }

  auto saved = write_png_file(**chosen, now, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
  if (!saved) return fail(saved.error());
  core::remember_save_dir(app.data.core.prefs, *saved);
  // The log gets the kind of place the file went to, not the path itself.
  const std::string kind(core::classify_path(saved->string(), core::ops_log_places(*app.platform.folders)));
  core::write_ops_event("save", core::OpsFields().flag("saved", true).text("path", kind));
  drop_export_guard(std::move(guard));
  return core::Reply::boolean(true);
}

}  // namespace tovenix::capture
