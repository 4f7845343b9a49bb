#pragma once
// request_microphone: whether the recording toolbar may offer the microphone.

#include "base/result.h"
#include "core/dispatcher.h"

namespace tovenix::record {

Status add_microphone_commands(core::CommandRegistry& registry);

}  // namespace tovenix::record
