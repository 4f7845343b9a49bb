#pragma once
// The commands that carry the page's mark changes into the open capture: the whole list after a
// stroke, an undo or a redo, or one shape added, restyled or reshaped. Each change is validated, stored
// in the session, rendered with the selection and put on the clipboard again, so the clipboard always
// holds the selection with its current marks.

#include "base/result.h"
#include "core/dispatcher.h"

namespace tovenix::capture {

inline constexpr std::string_view kNoSelectionToDrawText = "Copy a region before drawing.";
inline constexpr std::string_view kShapeGoneText = "That shape is no longer there.";
inline constexpr std::string_view kNotAShapeText = "Pick a shape before changing it.";

// Attaches the reader of mark lists and the four mark commands to `registry`.
Status add_mark_commands(core::CommandRegistry& registry);

}  // namespace tovenix::capture
