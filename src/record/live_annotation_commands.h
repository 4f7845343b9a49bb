#pragma once
// The commands the page streams its annotation changes through while a recording runs: record_begin,
// record_grow, record_reshape, record_restyle, record_shift, record_text, record_delete, record_undo and
// record_report, with the readers of the records they take.

#include "base/result.h"
#include "core/dispatcher.h"

namespace tovenix::record {

Status add_live_annotation_commands(core::CommandRegistry& registry);

}  // namespace tovenix::record
