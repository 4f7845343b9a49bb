// Tovenix: wires the Linux platform and runs the application.

#include <cstdlib>

#include "capture/capture_services.h"
#include "core/commands/language_commands.h"
#include "core/dispatcher.h"
#include "core/startup.h"
#include "docs/install.h"
#include "platform/linux/linux_platform.h"

int main() {
  auto platform = tovenix::platform::linux::make_linux_platform();
  int code = tovenix::core::run(*platform, [](tovenix::core::App& app) {
    tovenix::capture::install_capture(app);
    tovenix::docs::install(app, tovenix::core::command_registry());
    // The language choice of the settings subsystem, which every page reads.
    if (auto added = tovenix::core::add_language_commands(tovenix::core::command_registry()); !added) std::abort();
  });
  // Detached threads may still hold the application; end the process without tearing it down.
  std::exit(code);
}
