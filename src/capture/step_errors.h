#pragma once
// Texts and log lines of failed grab steps, and the fallback decisions they lead to.

#include <string>

#include "platform/display.h"

namespace tovenix::capture {

// The user's text for a failed start step. A step without a sentence of its own gets "<where> is not
// available. Step: <step> (0x<code>)." (a missing code shows as 0) and writes the "capture-step"
// line with the area, the step and the code; a step with its own sentence writes nothing.
std::string capture_step_error(const platform::StepFailure& failure);

// Whether the failed step means only that the primary way is missing here, so the last-resort way
// is worth trying. Any other failure is final.
bool falls_back(const platform::StepFailure& failure);

// The "capture-fallback" lines: trying the last-resort way `path` after `step` ("compatibility"),
// giving up after it ("not-compatible"), and how the last-resort way went.
void log_fallback_attempt(const std::string& path, const std::string& step);
void log_fallback_refused(const std::string& step);
void log_fallback_result(const std::string& path, bool ok);

}  // namespace tovenix::capture
