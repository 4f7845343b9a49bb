#pragma once
// The recorded area of a start: where the page's hole lies on which monitor, in that monitor's device
// pixels, and the stage the recording's annotations are built against.

#include <cstdint>
#include <vector>

#include "base/geometry.h"
#include "base/result.h"
#include "platform/display.h"
#include "record/recording_slot.h"

namespace tovenix::record {

// The area in the monitor's own pixels (from its top-left corner).
struct RecordArea {
  platform::MonitorRecord monitor;
  double scale = 1;  // device pixels per logical pixel, never below 1
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
};

// The hole in screen logical pixels → the monitor and the area; the hole checks in order ("The
// selection is outside the screen.", "Drag a larger area.", "No display is available."). The secure
// desktop is the caller's check, between the size and the monitor.
Result<RecordArea> locate_record_area(const LogicalRect& hole, const std::vector<platform::MonitorRecord>& monitors);

// The first checks of the hole, before any monitor is looked at.
Status check_hole_shape(const LogicalRect& hole);

// The stage for annotations: the page's stage in device pixels with the area's offset inside it when
// the stage holds the area, otherwise the area alone. `hole_in_overlay` is the hole relative to the
// overlay, logical pixels.
StageLayout make_stage_layout(const RecordArea& area, const LogicalRect& hole_in_overlay, double stage_width,
                              double stage_height);

// Frame rate 0 → 1, above 240 → 240; the grab interval round(max(1000 / fps, 4)) ms.
std::uint32_t clamp_record_fps(std::uint32_t fps);
std::uint32_t grab_interval_ms(std::uint32_t fps);

}  // namespace tovenix::record
