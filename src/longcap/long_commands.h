#pragma once
// The page's long-capture commands.

#include "core/dispatcher.h"
#include "longcap/auto_scroll.h"
#include "longcap/long_session.h"

namespace tovenix::longcap {

Status add_long_commands(core::CommandRegistry& registry, LongSession& session, AutoScroll& auto_scroll);

}  // namespace tovenix::longcap
