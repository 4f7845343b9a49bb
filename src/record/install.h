#pragma once
// The recording engine's one registration point.

#include "core/app.h"
#include "core/dispatcher.h"

namespace tovenix::record {

void install(core::App& app, core::CommandRegistry& registry);

}  // namespace tovenix::record
