#pragma once
// The application handle: the platform services, the managed state, the subsystems above the core, the
// command registry and the process-wide start-up values. Every handler and every piece of work posted
// to the main thread reaches the program through it.
//
// Each subsystem is reached through one small interface (`<subsystem>/*_service.h`). The base class of
// each interface is the absent subsystem: its entries write the "unavailable" line or answer nothing,
// and its commands answer "not available in this build". A subsystem that is built puts its own
// implementation here from its `install(App&, CommandRegistry&)` (the assembly point is install_subsystems in main.cpp).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "base/task_runtime.h"
#include "base/write_once.h"
#include "capture/capture_service.h"
#include "core/app_data.h"
#include "core/dispatcher.h"
#include "docs/document_service.h"
#include "longcap/long_capture_service.h"
#include "ocr/text_recognition_service.h"
#include "pins/pin_service.h"
#include "platform/platform.h"
#include "record/recording_service.h"
#include "settings/settings_service.h"

namespace tovenix::core {

class App {
 public:
  App(platform::Platform& platform, TaskRuntime& tasks) : platform(platform), tasks(tasks) {}
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  platform::Platform& platform;
  TaskRuntime& tasks;
  AppData data;

  // The subsystems that others call, never null: the absent one until its install() replaces it. The
  // mark library is linked by whoever draws marks, and the recording editor is reached only through its
  // commands, so neither has a service here.
  std::unique_ptr<capture::CaptureService> capture = std::make_unique<capture::CaptureService>();
  std::unique_ptr<pins::PinService> pins = std::make_unique<pins::PinService>();
  std::unique_ptr<ocr::TextRecognitionService> ocr = std::make_unique<ocr::TextRecognitionService>();
  std::unique_ptr<longcap::LongCaptureService> longcap = std::make_unique<longcap::LongCaptureService>();
  std::unique_ptr<record::RecordingService> record = std::make_unique<record::RecordingService>();
  std::unique_ptr<settings::SettingsService> settings = std::make_unique<settings::SettingsService>();
  std::unique_ptr<docs::DocumentService> docs = std::make_unique<docs::DocumentService>();

  // The commands the shell dispatches through; subsystems add their handlers while the application is
  // assembled, before the shell delivers the first call.
  CommandRegistry commands;

  // Process-wide values, each written once.
  WriteOnce<std::thread::id> main_thread_id;
  WriteOnce<std::string> app_version_text;
  // Shared by the "round" fields of log lines; the first round is 1.
  std::atomic<std::uint64_t> round_counter{0};
  // Set when an exit has been granted; windows opened after that are not shown.
  std::atomic<bool> quitting{false};

  bool on_main_thread() const {
    const std::thread::id* main = main_thread_id.get();
    return main && *main == std::this_thread::get_id();
  }
  std::uint64_t next_round() { return round_counter.fetch_add(1) + 1; }
};

// The application handle for code that runs without one of its own (window procedures, input hooks);
// recorded once by the set-up step.
void set_shared_app(App& app);
App* shared_app();

}  // namespace tovenix::core
