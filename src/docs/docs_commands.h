#pragma once
// The commands of the document window, the welcome tour and the user guide.

#include "base/result.h"
#include "core/dispatcher.h"
#include "docs/docs_host.h"

namespace tovenix::docs {

// Attaches the request reader and the six handlers; `host` outlives the registry's use.
Status add_docs_commands(core::CommandRegistry& registry, DocsHost& host);

}  // namespace tovenix::docs
