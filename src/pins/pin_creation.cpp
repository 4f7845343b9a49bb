#include "pins/pin_creation.h"

#include <chrono>
#include <cmath>
#include <span>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/i18n_message.h"
#include "base/text.h"
#include "base/thread.h"
#include "capture/capture_service.h"
#include "picture/clipboard_writer.h"
#include "picture/copied_picture.h"
#include "picture/png_encode.h"
#include "core/app_actions.h"
#include "core/main_thread.h"
#include "core/ops_log.h"
#include "marks/png_decode.h"
#include "marks/rasterizer.h"
#include "pins/edge_watcher.h"
#include "pins/pin_labels.h"
#include "pins/pin_lifecycle.h"
#include "pins/pin_metrics.h"
#include "pins/pin_screen.h"
#include "pins/pin_windows.h"

namespace tovenix::pins {
namespace {

using capture::CapturedImage;
using std::chrono::milliseconds;

constexpr milliseconds kClipboardReadLimit{1000};
constexpr milliseconds kPictureReadLimit{30000};
constexpr std::size_t kMaxTextBytes = 4000;
// A clipboard picture comes from any program: its size is checked in its header before it is decoded.
constexpr std::size_t kMaxPictureSide = 32767;
constexpr std::size_t kMaxPicturePixels = std::size_t{1} << 26;  // 256 MiB of RGBA
constexpr std::size_t kMaxPictureFileBytes = 256u << 20;

struct Snapshot {
  CapturedImage selection;  // the stitched picture instead, when a long capture held one
  std::vector<marks::Mark> marks;
  bool stitched = false;
  std::uint32_t frame_width = 0;
  double selection_x = 0, selection_y = 0;
};

// The picture to pin: the stitched picture while a long capture holds one (taking it ends the long
// capture, as copy, save and text recognition do), else the committed selection with its marks.
Result<Snapshot> take_selection(core::App& app) {
  // Taken before the "session" lock: the long capture's own locks come after it, never under it.
  std::optional<CapturedImage> stitched = app.longcap->take_picture();
  Result<Snapshot> snapshot = fail("Copy a region before pinning.");
  const bool captured = capture::read_session_picture(app, [&](const capture::SessionPicture& s) {
    const auto x = static_cast<double>(s.selection_rect.x), y = static_cast<double>(s.selection_rect.y);
    // The stitched picture starts at the selection's top-left corner, at its own size.
    if (stitched) {
      snapshot = Snapshot{std::move(*stitched), {}, true, s.frame.width, x, y};
    } else if (s.selection) {
      snapshot = Snapshot{*s.selection, s.marks, false, s.frame.width, x, y};
    }
  });
  if (!captured) return fail(std::string(capture::kNothingCapturedText));
  return snapshot;
}

// The rendered picture onto the clipboard; the PNG of the picture as it is, for the reply, which for
// "png" is the clip file's own bytes, so the pin costs one encoding.
Result<std::shared_ptr<const std::string>> put_on_clipboard(core::App& app,
                                                           std::shared_ptr<const CapturedImage> image) {
  if (!app.platform.clipboard || !app.platform.folders) return fail("The clipboard is not available.");
  const picture::ClipFormat copy_as = core::clip_format_of(app.data.core.prefs.lock()->copy_as);
  auto copied = std::make_shared<const picture::CopiedPicture>(std::move(image), copy_as);
  auto png = copied->png();
  if (!png) return fail(png.error());
  auto put = picture::put_capture_on_clipboard(*app.platform.clipboard, *app.platform.folders, copied);
  if (!put) return fail(put.error());
  capture::note_session_clipboard_write(app, std::move(*put), std::move(copied));
  return *png;
}

LogicalRect pinned_rect(core::App& app, const Snapshot& snap, const CapturedImage& picture, double& overlay_scale) {
  const std::optional<capture::OverlayTarget> target = capture::overlay_target(app);
  const capture::OverlayTarget t = target.value_or(capture::OverlayTarget{0, 0, 0, 0, 1.0});
  overlay_scale = t.scale;
  double ratio = t.width > 0 ? snap.frame_width / t.width : 1.0;
  if (!(ratio > 0)) ratio = 1.0;
  return {t.x + snap.selection_x / ratio, t.y + snap.selection_y / ratio, picture.width / ratio,
          picture.height / ratio};
}

PinRecord new_record(std::string label, PinContent content, LogicalSize size,
                     std::optional<PinPlacement> placement) {
  PinRecord pin;
  pin.content = std::move(content);
  pin.placement = std::move(placement);
  pin.label = std::move(label);
  pin.width = size.width;
  pin.height = size.height;
  return pin;
}

void log_capture_pin(const LogicalRect& r, const CapturedImage& picture, double scale) {
  core::write_ops_event("pin", core::OpsFields()
                                   .text("type", "image")
                                   .text("from", "capture")
                                   .raw("x", fixed(r.x, 1))
                                   .raw("y", fixed(r.y, 1))
                                   .raw("width", fixed(r.width, 1))
                                   .raw("height", fixed(r.height, 1))
                                   .number("pixelWidth", picture.width)
                                   .number("pixelHeight", picture.height)
                                   .raw("scale", fixed(scale, 3)));
}

void log_nothing_to_pin() { core::write_ops_event("pin", core::OpsFields().text("type", "none").flag("ok", false)); }

// The picture's own PNG when it is translucent, else none. One the encoder refuses leaves none either:
// the pin then gives back what its window keeps.
std::shared_ptr<const std::string> translucent_png(const RgbaImage& image) {
  if (!has_translucent_pixels(image)) return nullptr;
  auto encoded = picture::encode_png(image, picture::PngMemory::Own);
  if (!encoded) return nullptr;
  return std::make_shared<const std::string>(encoded->begin(), encoded->end());
}

// ---- the clipboard worker ----

// One step of reading a clipboard picture, with the time it took: large pictures take seconds, and
// the log shows where they went.
using StepClock = std::chrono::steady_clock;
void log_clipboard_step(std::string_view step, StepClock::time_point began, const core::OpsFields& fields) {
  const auto ms = std::chrono::duration_cast<milliseconds>(StepClock::now() - began).count();
  core::write_ops_event("pin-clipboard", core::OpsFields().text("step", step).number("ms", ms).append(fields));
}

// The clipboard's PNG is decoded once, to check it and for the window to paint; the window then keeps
// the only copy of an opaque picture, and the bytes go. A translucent one keeps its PNG as well, made
// here on the worker from the pixels decoded (see `PinPicture`).
std::optional<ClipboardPin> picture_from_png(const std::string& bytes, bool& too_large) {
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  const auto declared = marks::declared_png_size(data);
  if (!declared || declared->width == 0 || declared->height == 0) return std::nullopt;
  if (declared->width > kMaxPictureSide || declared->height > kMaxPictureSide ||
      std::size_t{declared->width} * declared->height > kMaxPicturePixels) {
    too_large = true;
    return std::nullopt;
  }
  const auto began = StepClock::now();
  auto pixels = decode_pin_png(bytes);
  log_clipboard_step("decode", began, core::OpsFields().flag("ok", static_cast<bool>(pixels)));
  if (!pixels) return std::nullopt;
  return ClipboardPin{PinPicture{translucent_png(*pixels)}, pixels->width, pixels->height, std::move(pixels)};
}

// What the clipboard held for a pin. A read that failed (the owner did not answer in time, a file
// that could not be read) is told apart from a clipboard that holds nothing usable.
struct ClipboardFind {
  std::optional<ClipboardPin> pin;
  bool unreadable = false;
  bool too_large = false;
};

// A picture on the clipboard: its PNG, else a file list naming one PNG file. The owner may take seconds
// to start handing over a picture (some encode it only when asked); that read alone waits that long for
// it. Read here, on the worker, the bytes then come in parts for as long as they keep coming (a 4K
// screenshot is tens of megabytes) while the main loop goes on. A clipboard without a picture answers at
// once with none.
void read_clipboard_picture(platform::Clipboard& clipboard, ClipboardFind& find) {
  const auto began = StepClock::now();
  auto png = clipboard.read_bytes(platform::kPngFormat, kPictureReadLimit);
  core::OpsFields read = core::OpsFields().flag("ok", static_cast<bool>(png));
  if (png) read.number("bytes", *png ? (*png)->size() : std::size_t{0});
  log_clipboard_step("read", began, read);
  if (!png) {
    find.unreadable = true;
    return;
  }
  if (*png && (find.pin = picture_from_png(**png, find.too_large))) return;
  if (find.too_large) return;
  auto files = clipboard.read_file_list(kClipboardReadLimit);
  if (!files) {
    find.unreadable = true;
    return;
  }
  if (!*files || (*files)->size() != 1) return;
  auto bytes = clipboard.read_listed_file((*files)->front(), kMaxPictureFileBytes);
  if (!bytes) {
    find.unreadable = true;
    return;
  }
  if (*bytes) find.pin = picture_from_png(**bytes, find.too_large);
}

void read_clipboard_text(platform::Clipboard& clipboard, ClipboardFind& find) {
  auto text = clipboard.read_text(kClipboardReadLimit);
  if (!text) {
    find.unreadable = true;
    return;
  }
  if (!*text) return;
  const std::string_view trimmed = trim_white_space(**text);
  if (trimmed.empty() || trimmed.size() > kMaxTextBytes) return;
  find.pin = ClipboardPin{.content = PinText{std::string(trimmed)}};
}

ClipboardFind find_clipboard_pin(platform::Clipboard* clipboard) {
  ClipboardFind find;
  if (!clipboard) return find;
  read_clipboard_picture(*clipboard, find);
  // A picture that could not be read is not replaced by the text beside it.
  if (!find.pin && !find.too_large && !find.unreadable) read_clipboard_text(*clipboard, find);
  return find;
}

void read_clipboard_pin(PinsContext& ctx) {
  ClipboardFind find = find_clipboard_pin(ctx.app.platform.clipboard.get());
  if (!find.pin) {
    log_nothing_to_pin();
    if (find.too_large) return core::show_hint_or_note(ctx.app, "i18n:hint.pin.image-size");
    if (find.unreadable) return core::show_hint_or_note(ctx.app, "i18n:hint.clipboard.unreadable");
    return core::show_hint_or_note(ctx.app, "i18n:hint.clipboard.empty");
  }
  const std::optional<PinPlacement> placement = placement_at_pointer(ctx.app.platform);
  (void)core::run_on_main_and_wait(ctx.app, [&ctx, found = std::move(*find.pin), placement]() mutable {
    create_clipboard_pin(ctx, std::move(found), placement);
  });
}

void log_clipboard_pin(bool text, LogicalPoint at, LogicalSize size, const ClipboardPin& found, double scale,
                       const std::optional<PinPlacement>& placement) {
  core::OpsFields fields;
  fields.text("type", text ? "text" : "image")
      .text("from", "clipboard")
      .raw("x", fixed(at.x, 1))
      .raw("y", fixed(at.y, 1))
      .raw("width", fixed(size.width, 1))
      .raw("height", fixed(size.height, 1))
      .raw("scale", fixed(scale, 3));
  if (!text) fields.number("pixelWidth", found.pixel_width).number("pixelHeight", found.pixel_height);
  if (const auto& p = placement) {
    fields.raw("workX", fixed(p->workX, 1))
        .raw("workY", fixed(p->workY, 1))
        .raw("workWidth", fixed(p->workWidth, 1))
        .raw("workHeight", fixed(p->workHeight, 1))
        .raw("cursorX", fixed(p->cursorX, 1))
        .raw("cursorY", fixed(p->cursorY, 1));
  }
  core::write_ops_event("pin", fields);
}

}  // namespace

std::shared_ptr<const RgbaImage> decode_pin_png(std::string_view png) {
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
  auto decoded = marks::decode_png_rgba(data, kMaxPictureSide, kMaxPicturePixels);
  if (!decoded) return nullptr;
  return std::make_shared<const RgbaImage>(decoded->width, decoded->height, std::move(decoded->rgba));
}

Result<std::string> pin_current(PinsContext& ctx) {
  PinOpGuard guard(ctx.app);
  core::App& app = ctx.app;
  auto snap = take_selection(app);
  if (!snap) return fail(snap.error());
  // Shared with the window step, which may still be under way on the main thread when a wait for it
  // gives up.
  const auto picture = std::make_shared<const CapturedImage>(
      snap->stitched ? std::move(snap->selection) : marks::render_marks(snap->selection, snap->marks));
  auto png = put_on_clipboard(app, picture);
  if (!png) return fail(png.error());
  double scale = 1.0;
  const LogicalRect rect = pinned_rect(app, *snap, *picture, scale);

  nlohmann::ordered_json reply{{"png", encode_base64(**png)}, {"x", rect.x},         {"y", rect.y},
                               {"width", rect.width},         {"height", rect.height}, {"scale", scale}};
  if (app.data.pins.pins_hidden.load()) {
    if (auto shown = set_pins_visible(ctx, false); !shown) return fail(shown.error());
  }
  const std::string label = make_label(PinWindowKind::Pin, app.data.pins.next_pin_id.fetch_add(1));
  // The clipboard's PNG is the pin's own, kept for a translucent picture (see `PinPicture`).
  PinPicture held{has_translucent_pixels(*picture) ? *png : nullptr};
  app.data.pins.pins.lock()->push_back(new_record(label, std::move(held), {rect.width, rect.height}, std::nullopt));
  auto opened = run_window_step(
      ctx, [&ctx, label, rect, scale, picture] { return show_pin_window(ctx, label, rect, true, scale, picture); },
      [&ctx, label] {
        if (ctx.shell() && ctx.shell()->has_window(label)) (void)ctx.shell()->close(label);
      });
  if (!opened) {
    remove_pin_record(ctx, label);
    return fail(opened.error());
  }
  log_capture_pin(rect, *picture, scale);
  start_edge_watcher(ctx);
  refresh_pin_count(ctx);
  return reply.dump();
}

void pin_from_clipboard(PinsContext& ctx) {
  if (capture::capture_is_open(ctx.app)) {
    core::write_ops_event("pin", core::OpsFields().text("type", "none").flag("ok", false).text("reason", "capturing"));
    return;
  }
  spawn_detached([&ctx] { read_clipboard_pin(ctx); });
}

void create_clipboard_pin(PinsContext& ctx, ClipboardPin found, const std::optional<PinPlacement>& placement) {
  core::App& app = ctx.app;
  const std::string label = make_label(PinWindowKind::Pin, app.data.pins.next_pin_id.fetch_add(1));
  const double s = placement ? placement->scale : 1.0;
  const bool text = std::holds_alternative<PinText>(found.content);
  LogicalSize size{320, 64};
  if (!text) {
    if (!std::isfinite(s) || s <= 0 || found.pixel_width == 0 || found.pixel_height == 0) {
      return core::show_hint_or_note(app, "i18n:hint.pin.image-size");
    }
    size = {found.pixel_width / s, found.pixel_height / s};
  }
  const LogicalPoint at = placement ? place_near_cursor(*placement, size.width, size.height) : LogicalPoint{200, 200};
  if (app.data.pins.pins_hidden.load()) {
    if (auto shown = set_pins_visible(ctx, false); !shown) {
      return core::show_hint_or_note(app, build_i18n_message("hint.pin.exit-through", std::nullopt, shown.error()));
    }
  }
  const ClipboardPin described{PinText{}, found.pixel_width, found.pixel_height};
  app.data.pins.pins.lock()->push_back(new_record(label, std::move(found.content), size, placement));
  if (auto shown = show_pin_window(ctx, label, {at.x, at.y, size.width, size.height}, !text, s, found.pixels);
      !shown) {
    remove_pin_record(ctx, label);
    return core::show_hint_or_note(app, build_i18n_message("hint.pin.window", std::nullopt, shown.error()));
  }
  log_clipboard_pin(text, at, size, described, s, placement);
  start_edge_watcher(ctx);
  refresh_pin_count(ctx);
}

}  // namespace tovenix::pins
