/*
 * Answers the requests of the overlay's page and binds them to command names in
 * add_capture_commands. Handlers work on the shared state in `ctx.app.data.capture`: the session
 * behind its lock, the overlay target and the generation number, which tells a request for the
 * capture in force from a late one. A capture's usual path is begin_capture, then preview_rgba and
 * loupe_pixels for the frozen picture, reveal_overlay for the window, and commit_selection, which
 * crops the picture and hands it to render_current_capture. Cancelling and a failed page both mark
 * the capture ended before its tear-down starts.
 */
#include "capture/capture_commands.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "capture/capture_render.h"
#include "capture/overlay_window.h"
#include "capture/rect_json.h"
#include "capture/span_overlay.h"
#include "picture/crop.h"
#include "core/main_thread.h"
#include "core/ops_fields.h"
#include "core/ops_log.h"
#include "marks/mark_validation.h"
#include "platform/webview_shell.h"

namespace tovenix::capture {
namespace {

using core::CommandContext;
using core::Reply;

// Page coordinates are 64-bit; held within this range, every sum below stays far from overflow.
constexpr std::int64_t kCoordinateLimit = std::int64_t{1} << 31;

Result<Reply> app_info(CommandContext& ctx) {
  // The binding is copied out within this one statement, so the shortcuts lock is not held while
  // the reply is built.
  std::optional<std::string> binding = ctx.app.data.core.shortcuts.lock()->bindings[0];
  std::optional<std::string> error = ctx.app.data.core.shortcut_error.get();
  nlohmann::ordered_json json;
  json["shortcutLabel"] = binding.value_or("");
  json["shortcutError"] = error ? nlohmann::ordered_json(*error) : nlohmann::ordered_json(nullptr);
  // With the `replace` handler, invalid UTF-8 in the label or the error text becomes the
  // replacement character; the default handler would throw instead.
  return Reply::json(json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

Reply capture_caps(CommandContext& ctx) {
  platform::CaptureCaps caps;
  // Without a display service the page gets the default values of `CaptureCaps`, not an error.
  if (ctx.app.platform.display) caps = ctx.app.platform.display->capture_caps();
  nlohmann::ordered_json json;
  json["excludes_overlay"] = caps.excludes_overlay;
  json["continuous_backend"] = caps.continuous_backend;
  json["capability"] = caps.capability;
  return Reply::json(json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

// The session lock stays held until the pixels are copied into the reply, so the picture cannot be
// exchanged halfway through.
Result<Reply> preview_rgba(CommandContext& ctx) {
  auto session = ctx.app.data.capture.session.lock();
  if (!*session) return fail(std::string(kNothingCapturedText));
  return Reply::bytes(preview_bytes(*(*session)->image));
}

Result<Reply> loupe_pixels(CommandContext& ctx, std::int64_t x, std::int64_t y) {
  auto session = ctx.app.data.capture.session.lock();
  // An image without width or height is refused here because loupe_sample_json clamps to 0..w-1
  // and 0..h-1, which needs at least one pixel each way.
  if (!*session || (*session)->image->width == 0 || (*session)->image->height == 0) {
    return fail(std::string(kNothingCapturedText));
  }
  return Reply::json(loupe_sample_json(*(*session)->image, x, y));
}

// The reply is null whether or not the window was shown, so the page cannot learn from it that its
// generation was out of date.
Reply reveal_overlay(CommandContext& ctx, std::uint64_t generation) {
  core::App& app = ctx.app;
  (void)core::run_on_main_and_wait(app, [&app, generation] {
    // Checked on the main thread, not before the hop: the capture may end while this work waits
    // for its turn, and its window must not come up afterwards.
    if (!capture_is_current(app, generation)) return;
    const std::optional<OverlayTarget> target = app.data.capture.overlay_target.get();
    // The page may ask again for the same capture (its preview can load twice); the reveal is logged
    // once per capture, so a reader of the log counts one reveal for each.
    const bool first = std::exchange(app.data.capture.revealed_generation, generation) != generation;
    if (target && first) {
      core::write_ops_event("reveal", core::OpsFields()
                                          .decimals("x", target->x, 1)
                                          .decimals("y", target->y, 1)
                                          .decimals("width", target->width, 1)
                                          .decimals("height", target->height, 1));
    }
    // Runs for a repeated request too; only the log entry is limited to the first one.
    page_follows_selection(app, generation);
    show_capture_window(app, target, OverlayMode::Reveal);
  });
  return Reply::null();
}

// The selection the user drags before the page has painted the picture: the window shows it clear in
// the picture it paints beneath the page. Only the overlay's page, and only for the capture in force.
Reply show_selection_clear(CommandContext& ctx, std::uint64_t generation, std::optional<StageRect> region) {
  if (ctx.window_label == kCaptureLabel && capture_is_current(ctx.app, generation)) {
    page_follows_selection(ctx.app, generation);
    unshade_frozen_selection(ctx.app, region);
  }
  return Reply::null();
}

// The overlay's page has taken in the capture's beginning: the input held for it goes on. Another
// window's word does not count.
Reply capture_heard(CommandContext& ctx, std::uint64_t generation) {
  if (ctx.window_label == kCaptureLabel) page_heard_capture(ctx.app, generation);
  return Reply::null();
}

// The overlay's page has set its event listeners; a capture waiting for it is announced now. Another
// window's word does not count.
Reply overlay_page_ready(CommandContext& ctx) {
  if (ctx.window_label == kCaptureLabel) overlay_page_listens(ctx.app);
  return Reply::null();
}

Reply overlay_capture_screen(CommandContext& ctx) {
  const std::optional<OverlayTarget> target = ctx.app.data.capture.overlay_target.get();
  // Null tells the page that no overlay target is set; otherwise it gets the target's rectangle in
  // physical pixels.
  if (!target) return Reply::null();
  return Reply::json(rect_json(physical_target(*target)).dump());
}

// Logs what the page sent beside the pixel region it was turned into, so a wrong scale shows up in
// one entry. `args` must be in the order of `kArgNames`, since the two are paired by index.
void log_commit(const std::array<double, 6>& args, const FrameRect& region, const CapturedImage& image) {
  static constexpr const char* kArgNames[] = {"x", "y", "width", "height", "stageWidth", "stageHeight"};
  core::OpsFields fields;
  for (std::size_t i = 0; i < args.size(); ++i) fields.decimals(kArgNames[i], args[i], 2);
  fields.number("pixelX", region.x)
      .number("pixelY", region.y)
      .number("pixelWidth", region.width)
      .number("pixelHeight", region.height)
      .number("imageWidth", image.width)
      .number("imageHeight", image.height);
  core::write_ops_event("commit", fields);
}

Status commit_selection(CommandContext& ctx, double x, double y, double width, double height, double stage_width,
                        double stage_height) {
  core::App& app = ctx.app;
  // Must stay above the session lock, as the read can wait on another program. It yields nothing
  // when an earlier render has already stored the content.
  std::optional<EarlierClipboard> earlier = prefetch_earlier_clipboard(app);
  auto locked = app.data.capture.session.lock();
  if (!*locked) return fail(std::string(kNothingCapturedText));
  CaptureSession& session = **locked;
  if (session.last_png) return {};  // one commit per capture session
  auto region = marks::check_mark_region(x, y, width, height, stage_width, stage_height, session.image->width,
                                         session.image->height);
  // A refused region or crop returns before the session is touched, so the page can send another
  // selection.
  if (!region) return fail(region.error());
  auto crop = picture::crop_selection(*session.image, region->x, region->y, region->width, region->height);
  if (!crop) return fail(crop.error());
  // The size comes from the crop, not from the requested region, so the stored rectangle always
  // agrees with the stored picture.
  session.selection_rect = {region->x, region->y, crop->width, crop->height};
  session.marks.clear();
  session.selection_image = std::move(*crop);
  // `last_png` is set only once the clipboard write has succeeded. A commit that fails in here
  // therefore leaves it empty, and the page may commit again.
  if (auto rendered = render_current_capture(session, app, std::move(earlier)); !rendered) return rendered;
  log_commit({x, y, width, height, stage_width, stage_height}, *region, *session.image);
  return {};
}

Reply cancel_capture(CommandContext& ctx, CaptureHost& host, std::optional<bool> keep_clipboard) {
  core::write_ops_event("cancel", core::OpsFields().text("reason", "user"));
  mark_capture_ended(ctx.app);
  // A page that leaves the argument out gets `false`, the same as asking not to keep the
  // clipboard.
  end_capture_session(host, keep_clipboard.value_or(false));
  return Reply::null();
}

Reply capture_render_failed(CommandContext& ctx, CaptureHost& host, std::uint64_t generation, const std::string& phase,
                            const std::string& kind) {
  core::App& app = ctx.app;
  // False means that nothing was done: another window asked, or the failure belongs to a capture
  // no longer in force and must not tear down the present one.
  if (ctx.window_label != kCaptureLabel || !capture_is_current(app, generation)) return Reply::boolean(false);
  mark_capture_ended(app);
  core::write_ops_event("render-failed",
                        core::OpsFields().number("generation", generation).text("phase", phase).text("kind", kind));
  start_capture_tear_down(host);
  return Reply::boolean(true);
}

Reply modifier_state(CommandContext& ctx) {
  platform::ModifierState keys;
  if (ctx.app.platform.input) keys = ctx.app.platform.input->modifier_state().value_or(keys);
  nlohmann::ordered_json json;
  json["shift"] = keys.shift;
  json["control"] = keys.control;
  json["alt"] = keys.alt;
  json["known"] = true;
  return Reply::json(json.dump());
}

// How many primary-button presses and releases the calling window's page has been handed: a key that
// acts on the marks waits until the page has seen as many (see `WindowState::primary_button_changes`).
Result<Reply> primary_button_changes(CommandContext& ctx) {
  platform::WebviewShell* shell = ctx.app.platform.shell.get();
  // A missing shell and an unknown window label both end in the same failure below.
  const std::optional<platform::WindowState> window = shell ? shell->window_state(ctx.window_label) : std::nullopt;
  if (!window) return fail("the window that asked is gone");
  nlohmann::ordered_json json;
  json["changes"] = window->primary_button_changes;
  return Reply::json(json.dump());
}

}  // namespace

std::string loupe_sample_json(const CapturedImage& image, std::int64_t x, std::int64_t y) {
  // Clamping comes first so that even the extreme 64-bit values survive the additions and
  // subtractions of the grid loop.
  x = std::clamp(x, -kCoordinateLimit, kCoordinateLimit);
  y = std::clamp(y, -kCoordinateLimit, kCoordinateLimit);
  const std::int64_t w = image.width, h = image.height;
  const auto pixel = [&](std::int64_t px, std::int64_t py) { return &image.pixels[std::size_t(py * w + px) * 4]; };
  // The centre colour is taken from the nearest pixel inside the image, while the cells show what
  // lies outside as transparent. At (-3, 4) the colour is that of pixel (0, 4), yet the middle
  // cell is 0,0,0,0.
  const std::uint8_t* centre = pixel(std::clamp<std::int64_t>(x, 0, w - 1), std::clamp<std::int64_t>(y, 0, h - 1));

  std::string json = "{\"r\":" + std::to_string(centre[0]) + ",\"g\":" + std::to_string(centre[1]) +
                     ",\"b\":" + std::to_string(centre[2]) + ",\"cells\":[";
  // The longest cell, "255,255,255,255" with its comma, takes 16 characters, so the string need
  // not grow in the loop.
  json.reserve(json.size() + kLoupeColumns * kLoupeRows * 16);
  for (int r = 0; r < kLoupeRows; ++r) {
    // The grid is centred on the point: for y = 0 the rows run from -5 to 5, and for x = 0 the
    // columns from -7 to 7. The point itself is row 5, column 7, which is cell 5 * 15 + 7 = 82
    // counted from 0.
    const std::int64_t py = y - kLoupeRows / 2 + r;
    for (int c = 0; c < kLoupeColumns; ++c) {
      const std::int64_t px = x - kLoupeColumns / 2 + c;
      if (r || c) json += ',';
      if (px < 0 || py < 0 || px >= w || py >= h) {
        json += "0,0,0,0";
        continue;
      }
      const std::uint8_t* p = pixel(px, py);
      json += std::to_string(p[0]) + ',' + std::to_string(p[1]) + ',' + std::to_string(p[2]) + ",255";
    }
  }
  json += "]}";
  return json;
}

std::string preview_bytes(const CapturedImage& image) {
  std::string bytes(8 + image.pixels.size(), '\0');
  for (int i = 0; i < 4; ++i) {
    // Lowest byte first, whatever the machine's own byte order: a width of 1920 (0x780) is written
    // as 80 07 00 00.
    bytes[i] = static_cast<char>((image.width >> (8 * i)) & 0xFF);
    bytes[4 + i] = static_cast<char>((image.height >> (8 * i)) & 0xFF);
  }
  // An empty vector may return a null `data()`, which memcpy does not accept even for zero bytes.
  if (!image.pixels.empty()) std::memcpy(bytes.data() + 8, image.pixels.data(), image.pixels.size());
  return bytes;
}

// Some handlers keep `host` by reference, so it must outlive the registry's use of them.
Status add_capture_commands(core::CommandRegistry& registry, CaptureHost& host) {
  // The whole list is built before all_added looks at it, so one refused name does not stop the
  // later ones from being tried.
  return core::all_added({
      registry.add("app_info", &app_info), registry.add("capture_caps", &capture_caps),
      registry.add("begin_capture",
                [&host](CommandContext&) {
                  trigger_capture(host);
                  return Reply::null();
                }),
      registry.add("preview_rgba", &preview_rgba), registry.add("loupe_pixels", &loupe_pixels),
      registry.add("reveal_overlay", &reveal_overlay), registry.add("show_selection_clear", &show_selection_clear),
      registry.add("overlay_capture_screen", &overlay_capture_screen),
      registry.add("overlay_page_ready", &overlay_page_ready), registry.add("capture_heard", &capture_heard),
      registry.add("commit_selection", &commit_selection),
      registry.add("cancel_capture",
                [&host](CommandContext& ctx, std::optional<bool> keep) { return cancel_capture(ctx, host, keep); }),
      registry.add("capture_render_failed",
                [&host](CommandContext& ctx, std::uint64_t generation, std::string phase, std::string kind) {
                  return capture_render_failed(ctx, host, generation, phase, kind);
                }),
      registry.add("capture_generation",
                [](CommandContext& ctx) { return Reply::json(std::to_string(ctx.app.data.capture.capture_generation.load())); }),
      registry.add("modifier_state", &modifier_state),
      registry.add("primary_button_changes", &primary_button_changes),
      registry.add("span_overlay_to_second_screen", &span_overlay_to_second_screen),
      registry.add("copy_current", [](CommandContext& ctx) { return copy_current(ctx.app); }),
      registry.add("save_png", [](CommandContext& ctx) { return save_png(ctx.app, ctx.window_label); })});
}

}  // namespace tovenix::capture
