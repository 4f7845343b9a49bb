#pragma once
// The page's long-capture commands.

#include "core/dispatcher.h"
#include "longcap/long_session.h"

namespace tovenix::longcap {

Status add_long_commands(core::CommandRegistry& registry, LongSession& session);

}  // namespace tovenix::longcap
