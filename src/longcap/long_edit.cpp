#include "longcap/long_edit.h"

#include <memory>
#include <string>

#include "base/thread.h"
#include "capture/capture_render.h"
#include "capture/capture_session.h"
#include "capture/overlay_window.h"
#include "core/event_table.h"
#include "core/main_thread.h"
#include "core/ops_fields.h"
#include "core/ops_log.h"
#include "frontend/window_labels.h"

namespace tovenix::longcap {
namespace {

constexpr std::string_view kLongEditLabel = frontend::labels::kLongEdit;

// A window of a comfortable size for a tall picture, at most the picture's own size plus the view's
// chrome and zoom bars.
platform::WindowOptions long_edit_options(const RgbaImage& picture) {
  platform::WindowOptions options;
  options.label = std::string(kLongEditLabel);
  options.title = "Long screenshot";
  options.width = static_cast<std::int32_t>(std::clamp<std::uint32_t>(picture.width + 64, 480, 1200));
  options.height = static_cast<std::int32_t>(std::clamp<std::uint32_t>(picture.height + 140, 360, 900));
  return options;
}

}  // namespace

void show_long_edit_window(core::App& app, std::shared_ptr<const RgbaImage> picture) {
  capture::wait_until_idle(app);
  auto shown = core::run_on_main_and_wait(app, [&app, picture]() -> Status {
    platform::WebviewShell* shell = app.platform.shell.get();
    if (!shell) return fail("no shell");
    if (!app.data.longcap.long_edit_open.load()) return {};  // a new capture took over meanwhile
    if (!shell->has_window(kLongEditLabel)) {
      if (Status made = shell->create_window(long_edit_options(*picture)); !made) return made;
    }
    (void)shell->show(kLongEditLabel);
    (void)shell->focus(kLongEditLabel);
    return capture::emit_number_to_window(app, kLongEditLabel, core::events::kPreviewReady,
                                          app.data.capture.capture_generation.load());
  });
  if (!shown || !*shown) core::write_ops_event("long-edit-show", core::OpsFields().text("why", shown ? shown->error() : shown.error()));
}

Status open_long_edit(core::App& app, LongSession& session, const std::function<void(std::function<void()>)>& start_thread) {
  session.finish();
  std::optional<RgbaImage> picture = session.snapshot();
  if (!picture) return fail(kNothingStitchedText);
  auto shared = std::make_shared<const RgbaImage>(*picture);
  {
    auto guard = app.data.capture.session.lock();
    if (!guard->has_value()) return fail(std::string(capture::kNothingCapturedText));
    capture::CaptureSession& s = **guard;
    s.image = shared;
    s.selection_image = std::move(*picture);
    s.frame_size = {shared->width, shared->height};
    s.selection_rect = {0, 0, static_cast<std::int32_t>(shared->width), static_cast<std::int32_t>(shared->height)};
    s.marks.clear();
    s.targets.clear();
    s.last_png.reset();
  }
  session.stop();
  capture::reset_long_capture(app);
  // The overlay hands the capture to the new window: it leaves the screen, and the capture counts as
  // closed for the shortcut, while the session stays for the window's copy, save and pin.
  app.data.longcap.long_edit_open.store(true);
  app.data.capture.capture_generation.fetch_add(1);
  app.data.capture.capture_open.store(false);
  capture::park_capture_window(app);
  core::write_ops_event("long-edit", core::OpsFields().number("width", shared->width).number("height", shared->height));
  start_thread([&app, shared] { show_long_edit_window(app, shared); });
  return {};
}

void close_long_edit(core::App& app) {
  app.data.longcap.long_edit_open.store(false);
  capture::take_capture_session(app);
  platform::WebviewShell* shell = app.platform.shell.get();
  if (shell && shell->has_window(kLongEditLabel)) (void)shell->close(kLongEditLabel);
}

}  // namespace tovenix::longcap
