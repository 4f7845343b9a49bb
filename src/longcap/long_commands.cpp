#include "longcap/long_commands.h"

#include "base/thread.h"
#include "capture/capture_service.h"
#include "core/app.h"
#include "longcap/long_edit.h"
#include "longcap/long_scroll.h"
#include "longcap/page_nudge.h"

namespace tovenix::longcap {
namespace {

// The page of a live long capture shows no picture of its own (its stage is transparent) but shades the
// screen round the selection. Where a compositing manager runs, the overlay stops painting the frozen
// picture beneath the page, so the live screen shows through the selection while the user scrolls.
// Without one the page's transparent pixels would show black: the frozen picture stays, unshaded
// beneath the page's shade (or the screen round the selection would be shaded twice), and the
// window's shape cut round the hole (the scroll pass-through) shows the live screen there.
void show_screen_for_long_capture(core::App& app) {
  platform::WebviewShell* shell = app.platform.shell.get();
  platform::WindowBackdrop* backdrop = app.platform.backdrop.get();
  if (!capture::capture_is_open(app) || !shell || !backdrop || !shell->has_window(capture::kCaptureLabel)) return;
  if (shell->compositing()) {
    (void)backdrop->set(capture::kCaptureLabel, nullptr, 0);
  } else {
    capture::unshade_frozen_screen(app);
  }
}

}  // namespace

Status add_long_commands(core::CommandRegistry& registry, LongSession& session, AutoScroll& auto_scroll) {
  Status started = registry.add(
      "start_long_stitch", [&session](core::CommandContext& ctx, bool vertical, StageRect hole,
                                      std::optional<StageRect> grab, std::vector<StageRect> mask,
                                      std::optional<double> cross_skip) {
        StartRequest request;
        request.vertical = vertical;
        request.hole = hole;
        request.grab = grab.value_or(hole);
        request.mask = std::move(mask);
        request.cross_skip = cross_skip;
        show_screen_for_long_capture(ctx.app);
        session.start(request);
        return core::Reply::null();
      });
  if (!started) return started;
  Status stopped = registry.add("stop_long_stitch", [&session](core::CommandContext&) {
    session.stop();
    return core::Reply::null();
  });
  if (!stopped) return stopped;
  Status resumed = registry.add("resume_long_stitch", [&session](core::CommandContext&) {
    return core::Reply::boolean(session.resume());
  });
  if (!resumed) return resumed;
  Status automatic = registry.add("set_long_auto", [&auto_scroll](core::CommandContext&, bool on) {
    auto_scroll.set(on);
    return core::Reply::null();
  });
  if (!automatic) return automatic;
  Status opened = registry.add("open_long_edit", [&session](core::CommandContext& ctx) -> Result<core::Reply> {
    const auto opener = [](std::function<void()> body) { spawn_detached(std::move(body)); };
    if (Status done = open_long_edit(ctx.app, session, opener); !done) return fail(done.error());
    return core::Reply::null();
  });
  if (!opened) return opened;
  Status closed = registry.add("close_long_edit", [](core::CommandContext& ctx, std::optional<bool>) {
    close_long_edit(ctx.app);
    return core::Reply::null();
  });
  if (!closed) return closed;
  if (Status scroll = registry.add("set_long_scroll", &set_long_scroll); !scroll) return scroll;
  return registry.add("nudge_long_page", [&session](core::CommandContext& ctx, bool vertical, std::string key) -> Result<core::Reply> {
    if (Status nudged = nudge_long_page(ctx.app, session, vertical, key); !nudged) return fail(nudged.error());
    return core::Reply::null();
  });
}

}  // namespace tovenix::longcap
