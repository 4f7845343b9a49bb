/*
 * Turns whatever was thrown into a PanicInfo and passes it to one process-wide hook, or to
 * standard error when none is set. Guarded bodies and the terminate handler both go through
 * report_current_exception, which sorts the exception by type. The hook is shared by all threads,
 * so a mutex covers both replacing and reading it.
 */
#include "base/panic.h"

#include <cstdio>
#include <exception>
#include <mutex>

namespace tovenix {
namespace {

std::mutex hook_mutex;
PanicHook& hook_slot() {
  static PanicHook hook;
  return hook;
}

void deliver(const PanicInfo& info) {
  // The hook runs from a copy with the mutex released, so it may itself set a hook or report a
  // panic without deadlocking.
  PanicHook hook;
  {
    std::lock_guard lock(hook_mutex);
    hook = hook_slot();
  }
  if (hook) {
    hook(info);
    return;
  }
  std::fprintf(stderr, "panic at %s:%u:%u: %s\n", info.file.c_str(), info.line, info.column,
               info.message.value_or("non-string panic").c_str());
}

PanicInfo info_at(std::optional<std::string> message, const std::source_location& where) {
  return PanicInfo{std::move(message), where.file_name(), where.line(), where.column()};
}

}  // namespace

Panic::Panic(std::string message, std::source_location where)
    : std::runtime_error(std::move(message)), where_(where) {}

void panic(std::string message, std::source_location where) { throw Panic(std::move(message), where); }

void set_panic_hook(PanicHook hook) {
  std::lock_guard lock(hook_mutex);
  hook_slot() = std::move(hook);
}

void report_current_exception(std::source_location boundary) {
  try {
    // Rethrows the exception being handled so that its type can be matched; with none, this would
    // call std::terminate.
    throw;
  } catch (const Panic& p) {
    // Panic has to be matched before its base std::exception, or its own location would give way
    // to the boundary's.
    deliver(info_at(p.what(), p.where()));
  } catch (const std::exception& e) {
    deliver(info_at(e.what(), boundary));
  } catch (const char* text) {
    deliver(info_at(text ? std::optional<std::string>(text) : std::nullopt, boundary));
  } catch (const std::string& text) {
    deliver(info_at(text, boundary));
  } catch (...) {
    deliver(info_at(std::nullopt, boundary));
  }
}

bool run_guarded(const std::function<void()>& body, std::source_location boundary) {
  try {
    body();
    return true;
  } catch (...) {
    report_current_exception(boundary);
    return false;
  }
}

void install_terminate_report() {
  std::set_terminate([] {
    // std::terminate can also be reached with no exception, where there is nothing to rethrow.
    if (std::current_exception()) report_current_exception(std::source_location::current());
    std::abort();
  });
}

}  // namespace tovenix
