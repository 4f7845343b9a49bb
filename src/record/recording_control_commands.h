#pragma once
// The commands the recording toolbar uses while a recording runs: pause, resume, retake, status, the
// clock probe and click pass-through.

#include "base/result.h"
#include "core/dispatcher.h"

namespace tovenix::record {

Status add_recording_control_commands(core::CommandRegistry& registry);

}  // namespace tovenix::record
