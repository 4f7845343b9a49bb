#include "pins/install.h"

#include <memory>

#include "base/panic.h"
#include "capture/capture_service.h"
#include "pins/pins_commands.h"
#include "pins/pins_subsystem.h"

namespace tovenix::pins {

void install(core::App& app, core::CommandRegistry& registry) {
  auto subsystem = std::make_unique<PinsSubsystem>(app);
  // The subsystem lives as long as the application: window handlers and timers keep its context.
  PinsContext& ctx = subsystem->context();
  app.pins = std::move(subsystem);
  // No pin window is half drawn in the screen a capture reads: its start waits for them to settle.
  capture::subscribe_capture_beginning(app, [&app]() -> capture::CaptureBegunWait {
    return [&app] { app.pins->wait_until_settled(); };
  });
  if (auto added = add_pin_commands(registry, ctx); !added) {
    panic("the pin commands do not match the command table: " + added.error());
  }
}

}  // namespace tovenix::pins
