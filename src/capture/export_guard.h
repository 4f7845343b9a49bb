#pragma once
// The hold a save or recording export keeps on the application's export_busy count for its whole
// run; the update installer does not start while any hold remains.

#include "core/app_data.h"

namespace tovenix::capture {

using core::ExportGuard;

// Ends the run's hold. Other runs keep theirs: the count falls by this guard's share only.
inline void drop_export_guard(ExportGuard guard) { (void)guard; }

}  // namespace tovenix::capture
