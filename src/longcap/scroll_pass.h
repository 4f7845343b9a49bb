#pragma once
// The scroll-hole pass-through: while a long capture runs, the capture overlay lets pointer input
// through to the window beneath whenever the pointer is inside the hole and not over the page's own
// controls (grown by 6 px, so a click near a button never reaches the page beneath by accident).

#include <optional>
#include <vector>

#include "core/app.h"
#include "core/command_args.h"

namespace tovenix::longcap {

inline constexpr double kChromeMargin = 6;

// Whether input at the stage point `p` passes through; none (no pointer sample) never passes.
bool scroll_passes(std::optional<std::pair<double, double>> p, const core::OverlayBox& hole,
                   const std::vector<core::OverlayBox>& chrome);

// Decides and applies the pass-through for one pointer sample (logical desktop coordinates). Main
// thread.
void apply_long_scroll_pass(core::App& app, std::optional<std::pair<double, double>> cursor);
// The same with a pointer sample taken now. Main thread.
void apply_long_scroll_pass_on_main(core::App& app);
// Ends the pass-through: the state goes, and the overlay takes input again. Main thread.
void clear_long_scroll_on_main(core::App& app);

}  // namespace tovenix::longcap
