#include "longcap/install.h"

#include <memory>

#include "base/panic.h"
#include "capture/capture_service.h"
#include "core/main_thread.h"
#include "longcap/long_capture_subsystem.h"
#include "longcap/long_commands.h"

namespace tovenix::longcap {

void install(core::App& app, core::CommandRegistry& registry) {
  if (!app.platform.display) return;
  auto subsystem = std::make_unique<LongCaptureSubsystem>(app);
  LongSession& session = subsystem->session();
  AutoScroll& auto_scroll = subsystem->auto_scroll();
  app.longcap = std::move(subsystem);
  // A capture that ends takes its long capture along; its clean-up waits for the threads to stop.
  capture::subscribe_capture_ending(app, [&app]() -> capture::CaptureEndedWork {
    app.longcap->reset();
    return [&app] { app.longcap->wait_until_idle(); };
  });
  // A capture that begins finds no long capture of an earlier one running, and replaces the long-edit
  // window; its screen is read once the threads have stopped.
  capture::subscribe_capture_beginning(app, [&app]() -> capture::CaptureBegunWait {
    app.longcap->reset();
    (void)core::run_on_main(app, [&app] { app.longcap->close_long_edit_for_capture(); });
    return [&app] { app.longcap->wait_until_idle(); };
  });
  // Copy and save take the stitched picture in place of the selection; taking it ends the stitching.
  capture::offer_capture_picture(app, [&app]() -> std::optional<RgbaImage> {
    std::optional<RgbaImage> stitched = app.longcap->take_picture();
    app.longcap->wait_until_idle();
    return stitched;
  });
  if (Status added = add_long_commands(registry, session, auto_scroll); !added) panic("long capture commands: " + added.error());
}

}  // namespace tovenix::longcap
