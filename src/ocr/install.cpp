#include "ocr/install.h"

#include <memory>
#include <thread>

#include "base/panic.h"
#include "capture/capture_service.h"
#include "core/app.h"
#include "ocr/ocr_commands.h"
#include "ocr/ocr_subsystem.h"

namespace tovenix::ocr {

void install(core::App& app, core::CommandRegistry& registry) {
  // Without an engine on this system the commands stay unattached and answer that they are not
  // available in this build.
  if (!app.platform.ocr) return;
  std::vector<std::string> user_languages;
  if (app.platform.locale) user_languages = app.platform.locale->preferred_ui_languages();
  // Idle engines are dropped after a while, and the memory they held goes back to the system.
  auto subsystem = std::make_unique<OcrSubsystem>(std::make_unique<Recognizer>(
      *app.platform.ocr, std::move(user_languages), engine_thread_count(std::thread::hardware_concurrency()),
      EngineWorkers::kDefaultKeep, app.platform.release_free_memory));
  Recognizer& recognizer = subsystem->recognizer();
  app.ocr = std::move(subsystem);
  // A recognition runs for the capture's overlay or for the long-edit window: both are gone once a
  // capture ends, and a new capture closes the long-edit window.
  capture::subscribe_capture_ending(app, [&app]() -> capture::CaptureEndedWork {
    app.ocr->cancel_recognitions();
    return {};
  });
  capture::subscribe_capture_beginning(app, [&app]() -> capture::CaptureBegunWait {
    app.ocr->cancel_recognitions();
    return {};
  });
  if (auto added = add_ocr_commands(registry, recognizer); !added) {
    panic("the text recognition commands do not match the command table: " + added.error());
  }
}

}  // namespace tovenix::ocr
