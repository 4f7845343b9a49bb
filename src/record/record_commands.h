#pragma once
// The page commands that start and stop a recording, and the one that opens the folder a recording left
// unfinished by an earlier run was kept in.

#include "base/result.h"
#include "core/dispatcher.h"

namespace tovenix::record {

Status add_record_commands(core::CommandRegistry& registry);

}  // namespace tovenix::record
