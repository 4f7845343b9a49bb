#include "ocr/ocr_commands.h"

#include <chrono>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "capture/capture_service.h"
#include "picture/clipboard_writer.h"
#include "core/app.h"
#include "core/blocking_pool.h"
#include "core/ops_fields.h"
#include "core/ops_log.h"
#include "ocr/language_tags.h"
#include "ocr/ocr_picture.h"
#include "ocr/text_post.h"

namespace tovenix::ocr {
namespace {

using core::CommandContext;
using core::Reply;

struct PictureToRead {
  RgbaImage picture;
  double scale = 1.0;
};

// Copies the picture out of the session (or the long capture), so that no lock is held while it is
// read: the stitched picture of a long capture when there is one, else the committed selection.
Result<PictureToRead> take_picture(core::App& app) {
  // Taken before the "session" lock: the long capture's own locks come after it, never under it.
  std::optional<RgbaImage> stitched = app.longcap->take_picture();
  Result<PictureToRead> picture = fail(std::string(kSelectRegionText));
  const bool captured = capture::read_session_picture(app, [&](const capture::SessionPicture& s) {
    const double scale = capture_scale(s.frame.width, s.monitor_rect.width);
    if (stitched) {
      picture = PictureToRead{std::move(*stitched), scale};
    } else if (s.selection) {
      picture = PictureToRead{*s.selection, scale};
    }
  });
  if (!captured) return fail(std::string(capture::kNothingCapturedText));
  return picture;
}

Result<Reply> ocr_languages(CommandContext&, Recognizer& recognizer) {
  return Reply::json(languages_json(recognizer.list_ocr_languages()));
}

// The page ignores the outcome (a software manager that will not start leaves nothing for the user to
// do there); the log keeps it.
Reply open_ocr_settings(CommandContext& ctx) {
  const platform::Platform& platform = ctx.app.platform;
  auto installer = platform.ocr ? platform.ocr->language_installer() : std::nullopt;
  core::OpsFields fields;
  fields.text("action", "open");
  if (!installer || !platform.launcher) {
    core::write_ops_event("ocr-settings", fields.flag("ok", false).text("error", "no software manager"));
    return Reply::null();
  }
  const Status started = platform.launcher->start(installer->program, installer->args);
  fields.flag("ok", started.has_value());
  if (!started) fields.text("error", started.error());
  core::write_ops_event("ocr-settings", fields);
  return Reply::null();
}

Result<Reply> process_ocr_text(CommandContext& ctx, const std::string& text) {
  return core::respond_optional_string(process_text_by_settings(ctx.app, text));
}

Status copy_ocr_text(CommandContext& ctx, const std::string& text) {
  const std::string processed = process_text_by_settings(ctx.app, text);
  if (trim_white_space(processed).empty()) return fail(std::string(picture::kNothingToCopyText));
  if (!ctx.app.platform.clipboard) return fail("This desktop has no clipboard.");
  return picture::put_text_on_clipboard(*ctx.app.platform.clipboard, processed);
}

}  // namespace

double capture_scale(std::uint32_t image_width, double logical_width) {
  if (!(logical_width > 0)) return 1.0;
  return static_cast<double>(image_width) / logical_width;
}

core::OpsFields ocr_log_fields(std::size_t lines, std::uint64_t ms, std::uint32_t width, std::uint32_t height,
                               double scale) {
  return core::OpsFields()
      .number("lines", lines)
      .number("ms", ms)
      .number("w", width)
      .number("h", height)
      .decimals("scale", scale, 2)
      .number("upscale", enlargement_factor(width, height, scale));
}

std::string languages_json(const Result<std::vector<std::string>>& installed) {
  nlohmann::ordered_json json;
  json["available"] = nlohmann::ordered_json::array();
  json["missing"] = nlohmann::ordered_json::array();
  json["error"] = "";
  if (!installed) {
    json["error"] = installed.error();
  } else {
    json["available"] = *installed;
    json["missing"] = missing_languages(*installed);
  }
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<Reply> recognize_text(CommandContext& ctx, Recognizer& recognizer) {
  core::App& app = ctx.app;
  auto taken = take_picture(app);
  if (!taken) return fail(taken.error());
  const std::uint32_t width = taken->picture.width, height = taken->picture.height;
  const double scale = taken->scale;
  const auto start = std::chrono::steady_clock::now();
  auto lines = core::run_on_blocking_pool(app.tasks, [&recognizer, taken = std::move(*taken)]() mutable {
    return recognizer.recognize_image(std::move(taken.picture), taken.scale);
  });
  if (!lines) return fail(lines.error());
  if (!*lines) return fail(lines->error());
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  core::write_ops_event("ocr", ocr_log_fields((*lines)->size(), static_cast<std::uint64_t>(ms.count()), width, height, scale));
  return Reply::json(lines_json(**lines));
}

std::string process_text_by_settings(core::App& app, std::string_view text) {
  // The lock is held for the whole processing, so a settings change applies wholly before or after it.
  auto prefs = app.data.core.prefs.lock();
  return postprocess_ocr_text(text, prefs->text_layout, prefs->punctuation);
}

Status add_ocr_commands(core::CommandRegistry& registry, Recognizer& recognizer) {
  for (Status added : {
           registry.add("recognize_text", [&recognizer](CommandContext& ctx) { return recognize_text(ctx, recognizer); }),
           registry.add("ocr_languages", [&recognizer](CommandContext& ctx) { return ocr_languages(ctx, recognizer); }),
           // The page closed its recognition: what is still being read for it is dropped.
           registry.add("cancel_text_recognition",
                        [&recognizer](CommandContext&) -> Result<Reply> {
                          recognizer.cancel_all();
                          return Reply::null();
                        }),
           registry.add("open_ocr_settings", &open_ocr_settings),
           registry.add("process_ocr_text", &process_ocr_text),
           registry.add("copy_ocr_text", &copy_ocr_text),
       }) {
    if (!added) return added;
  }
  return {};
}

}  // namespace tovenix::ocr
