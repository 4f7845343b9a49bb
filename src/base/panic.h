#pragma once
// Panics: failures that end the thread, task or callback they happen in. A panic is raised with
// `panic(...)` (or is any exception that escapes); every boundary (thread body, task, main-loop
// callback) catches it and hands message and source location to the process-wide panic hook, which
// the application core installs first thing at start-up.

#include <functional>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tovenix {

// The payload of a panic: its message (absent when the failure carried no text) and where it arose.
struct PanicInfo {
  std::optional<std::string> message;
  std::string file;
  unsigned line = 0;
  unsigned column = 0;
};

class Panic : public std::runtime_error {
 public:
  Panic(std::string message, std::source_location where);
  const std::source_location& where() const { return where_; }

 private:
  std::source_location where_;
};

[[noreturn]] void panic(std::string message, std::source_location where = std::source_location::current());

using PanicHook = std::function<void(const PanicInfo&)>;

// Installs the process-wide hook. Without one, panics are written to standard error only.
void set_panic_hook(PanicHook hook);

// Reports the exception being handled (call inside a catch block) through the hook; `boundary` is
// used as the location when the exception does not carry one.
void report_current_exception(std::source_location boundary);

// Runs `body`, reporting any escaping exception as a panic. Returns false when it panicked.
bool run_guarded(const std::function<void()>& body,
                 std::source_location boundary = std::source_location::current());

// Makes exceptions that escape with no boundary (std::terminate) go through the hook too.
void install_terminate_report();

}  // namespace tovenix
