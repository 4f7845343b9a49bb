#pragma once
// The application handle: the platform services, the managed state and the process-wide start-up values.
// Every handler and every piece of work posted to the main thread reaches the program through it.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "base/task_runtime.h"
#include "base/write_once.h"
#include "core/app_data.h"
#include "core/services.h"
#include "docs/doc_state.h"
#include "platform/platform.h"

namespace tovenix::core {

class App {
 public:
  App(platform::Platform& platform, TaskRuntime& tasks) : platform(platform), tasks(tasks) {}
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  platform::Platform& platform;
  TaskRuntime& tasks;
  AppData data;
  docs::DocWindowState doc_state;
  // Entry points of the subsystems above the core, filled in when the application is assembled.
  SubsystemServices services;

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
