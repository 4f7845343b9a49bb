#pragma once
// The page commands that start and stop a recording.

#include "base/result.h"
#include "core/dispatcher.h"

namespace tovenix::record {

Status add_record_commands(core::CommandRegistry& registry);

}  // namespace tovenix::record
