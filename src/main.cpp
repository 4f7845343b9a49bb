// Tovenix: wires the Linux platform, assembles the subsystems and runs the application.

#include <cstdlib>
#include <thread>

#include "base/panic.h"
#include "capture/capture_service.h"
#include "core/commands/language_commands.h"
#include "core/startup.h"
#include "docs/install.h"
#include "ocr/engine_workers.h"
#include "ocr/install.h"
#include "longcap/install.h"
#include "pins/install.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/tesseract_ocr.h"
#include "record/edit/install.h"
#include "record/install.h"
#include "settings/install.h"

namespace {

// The one assembly point: each subsystem's install() puts its implementation into `app` and attaches
// its command handlers to the registry. A subsystem that is not listed here stays absent: its entries
// write "unavailable" and its commands answer "not available in this build".
void install_subsystems(tovenix::core::App& app) {
  tovenix::core::CommandRegistry& registry = app.commands;
  tovenix::capture::install(app, registry);
  tovenix::ocr::install(app, registry);
  tovenix::pins::install(app, registry);
  tovenix::settings::install(app, registry);
  tovenix::longcap::install(app, registry);
  tovenix::record::install(app, registry);
  tovenix::record::edit::install(app, registry);
  tovenix::docs::install(app, registry);
  // The language choice of the settings subsystem, which every page reads.
  if (auto added = tovenix::core::add_language_commands(registry); !added) {
    tovenix::panic("the language commands do not match the command table: " + added.error());
  }
}

}  // namespace

int main(int, char** argv) {
  // Before anything else: this may start the program again with the engines' thread cap in place.
  tovenix::platform::linux::limit_engine_threads(argv,
                                                 tovenix::ocr::engine_helper_threads());
  auto platform = tovenix::platform::linux::make_linux_platform();
  int code = tovenix::core::run(*platform, install_subsystems);
  // Detached threads may still hold the application; end the process without tearing it down.
  std::exit(code);
}
