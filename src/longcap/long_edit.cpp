#include "longcap/long_edit.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "base/thread.h"
#include "capture/capture_service.h"
#include "core/event_table.h"
#include "core/main_thread.h"
#include "core/ops_fields.h"
#include "core/ops_log.h"
#include "frontend/window_labels.h"
#include "longcap/scroll_pass.h"

namespace tovenix::longcap {
namespace {

constexpr std::string_view kLongEditLabel = frontend::labels::kLongEdit;

// The size the window is made at when the primary monitor cannot be read, in logical pixels.
constexpr double kFallbackWidth = 1280, kFallbackHeight = 800;

// Four fifths of the primary monitor's logical size, no smaller than 640 x 420 unless the monitor is,
// centred on it; the view zooms the picture to fit.
platform::WindowOptions long_edit_options(const std::optional<platform::MonitorRecord>& primary) {
  const double scale = primary ? primary->scale() : 1.0;
  const double logical_width = primary ? primary->width / scale : kFallbackWidth;
  const double logical_height = primary ? primary->height / scale : kFallbackHeight;
  const double width = std::clamp(0.8 * logical_width, 640.0, std::max(logical_width, 640.0));
  const double height = std::clamp(0.8 * logical_height, 420.0, std::max(logical_height, 420.0));
  platform::WindowOptions options = frontend::window_options(kLongEditLabel, scale, frontend::GivenSize{width, height});
  if (primary) {
    options.x = primary->left + (primary->width - options.width) / 2;
    options.y = primary->top + (primary->height - options.height) / 2;
  }
  return options;
}

}  // namespace

void show_long_edit_window(core::App& app) {
  app.longcap->wait_until_idle();
  auto shown = core::run_on_main_and_wait(app, [&app]() -> Status {
    platform::WebviewShell* shell = app.platform.shell.get();
    if (!shell) return fail("no shell");
    if (!app.data.longcap.long_edit_open.load()) return {};  // a new capture took over meanwhile
    if (!shell->has_window(kLongEditLabel)) {
      platform::WindowOptions options =
          long_edit_options(app.platform.display ? app.platform.display->primary_monitor() : std::nullopt);
      // The window manager's close button ends the window as its own close does: the session, with
      // its copies of the stitched picture, goes with it.
      options.on_event = [&app](platform::WindowEvent event) {
        if (event == platform::WindowEvent::CloseRequested) close_long_edit(app);
      };
      if (Status made = shell->create_window(options); !made) return made;
    }
    (void)shell->show(kLongEditLabel);
    (void)shell->focus(kLongEditLabel);
    return capture::emit_number_to_window(app, kLongEditLabel, core::events::kPreviewReady,
                                          capture::capture_generation(app));
  });
  if (!shown || !*shown) core::write_ops_event("long-edit-show", core::OpsFields().text("why", shown ? shown->error() : shown.error()));
}

Status open_long_edit(core::App& app, LongSession& session, const std::function<void(std::function<void()>)>& start_thread) {
  session.finish();
  std::optional<RgbaImage> picture = session.snapshot();
  if (!picture) return fail(kNothingStitchedText);
  const std::uint32_t width = picture->width, height = picture->height;
  if (Status placed = capture::replace_session_picture(app, std::move(*picture)); !placed) return placed;
  session.stop();
  drop_long_scroll(app);
  // The overlay hands the capture to the new window: it leaves the screen, and the capture counts as
  // closed for the shortcut, while the session stays for the window's copy, save and pin.
  app.data.longcap.long_edit_open.store(true);
  capture::close_capture_for_long_edit(app);
  core::write_ops_event("long-edit", core::OpsFields().number("width", width).number("height", height));
  start_thread([&app] { show_long_edit_window(app); });
  return {};
}

void close_long_edit(core::App& app) {
  app.data.longcap.long_edit_open.store(false);
  app.ocr->cancel_recognitions();
  capture::take_capture_session(app);
  platform::WebviewShell* shell = app.platform.shell.get();
  if (shell && shell->has_window(kLongEditLabel)) (void)shell->close(kLongEditLabel);
}

}  // namespace tovenix::longcap
