/*
 * Turns a failed grab step into the text the user sees, decides from its `unsupported` mark
 * whether another way may be tried, and writes the log lines that tell how that went.
 */
#include "capture/step_errors.h"

#include <cstdio>

#include "core/ops_fields.h"
#include "core/ops_log.h"

namespace tovenix::capture {
namespace {

std::string hex_code(std::uint32_t code) {
  char text[16];
  // Padded to eight upper-case digits: 5 becomes 0x00000005. That is ten characters and the
  // terminator, so 16 bytes are enough.
  std::snprintf(text, sizeof text, "0x%08X", code);
  return text;
}

}  // namespace

std::string capture_step_error(const platform::StepFailure& failure) {
  // A ready sentence is returned before anything is logged, so the "capture-step" line appears
  // only for failures worded below.
  if (failure.text) return *failure.text;
  const std::string code = hex_code(failure.code.value_or(0));
  core::write_ops_event("capture-step", core::OpsFields().text("kind", failure.where).text("step", failure.step).text("code", code));
  return failure.where + " is not available. Step: " + failure.step + " (" + code + ").";
}

bool falls_back(const platform::StepFailure& failure) { return failure.unsupported; }

void log_fallback_attempt(const std::string& path, const std::string& step) {
  core::write_ops_event("capture-fallback", core::OpsFields().text("path", path).text("step", step).text("reason", "compatibility"));
}

void log_fallback_refused(const std::string& step) {
  core::write_ops_event("capture-fallback", core::OpsFields().text("path", "none").text("step", step).text("reason", "not-compatible"));
}

void log_fallback_result(const std::string& path, bool ok) {
  core::write_ops_event("capture-fallback", core::OpsFields().text("path", path).flag("ok", ok));
}

}  // namespace tovenix::capture
