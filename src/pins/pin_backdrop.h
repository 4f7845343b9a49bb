#pragma once
// A picture pin's picture is painted natively by its window beneath a transparent page, which draws
// only the glow round it: the web view then holds no copy of the picture and composites no layer of
// its size, so a pin costs one decoded picture beside an empty view. The window paints it at once,
// before the page has loaded, and follows every zoom, turn, mirror and fade of the pin.

#include "platform/window_backdrop.h"
#include "pins/pin_metrics.h"

namespace tovenix::pins {

// How the window of a pin with `metrics` paints its picture at the window's `scale` (physical pixels
// per logical one): within the glow band, turned by the pin's quarter turns, mirrored, faded.
platform::BackdropPlacement pin_picture_placement(const PinMetrics& metrics, double scale);

}  // namespace tovenix::pins
