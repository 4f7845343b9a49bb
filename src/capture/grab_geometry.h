#pragma once
// The arithmetic of grabbing: which monitor a logical point belongs to, which pixels a logical area
// covers, which part of a monitor a source read may take, and where windows lie on the captured stage.
//
// Logical units are physical pixels divided by the monitor's scale (DPI / 96, never below 1).

#include <cstdint>
#include <optional>
#include <vector>

#include "base/geometry.h"
#include "capture/captured_image.h"
#include "capture/grab_types.h"
#include "platform/display.h"

namespace tovenix::capture {

using LogicalRect = tovenix::LogicalRect;

// The monitor's rectangle in logical desktop units.
LogicalRect logical_rect(const MonitorRecord& monitor);

// The monitor of a logical point: the last grabbed monitor when it is listed and holds the point,
// else the first listed monitor that holds it, else the one whose centre is nearest (the first of
// equal distances). None for an empty list or a point that is not a number.
std::optional<MonitorRecord> monitor_at_point(const std::vector<MonitorRecord>& monitors,
                                              const std::optional<MonitorRecord>& last_grabbed, double x, double y);

// The pixels of `picture_width` x `picture_height` (the monitor's frame) that the logical area covers.
// Edges within 1/2048 pixel of a whole pixel snap onto it before the outer edges are floored and
// ceiled. None when a coordinate is not finite or nothing of the area lies on the picture.
std::optional<FrameRect> region_pixels(double x, double y, double width, double height, const MonitorRecord& monitor,
                                      std::uint32_t picture_width, std::uint32_t picture_height);

// The part of a `source_width` x `source_height` monitor that a source read of the rectangle takes:
// the rectangle cut to the monitor. None when it starts right of or below the monitor.
std::optional<FrameRect> source_read_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                                    std::uint32_t height, std::uint32_t source_width,
                                                    std::uint32_t source_height);

// A copy of the box's pixels.
CapturedImage crop_image(const CapturedImage& image, const FrameRect& box);

// The snap targets among `windows` (topmost first) for a grab with this scale, origin and stage size:
// each window in stage coordinates, clipped to the monitor, kept when at least 24 x 24 units remain.
std::vector<WindowTarget> clip_window_targets(const std::vector<WindowCandidate>& windows, double scale,
                                              double origin_x, double origin_y, double stage_width,
                                              double stage_height);

}  // namespace tovenix::capture
