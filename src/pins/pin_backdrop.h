#pragma once
// The picture a new pin window paints natively beneath its page. A pin's page must start, load and
// decode the picture before it paints anything (a quarter of a second to most of a second), so the
// window would otherwise appear empty; with the picture beneath the page it is on the screen the
// moment the window is, and the page paints the same pixels over it. The page then says it has
// painted (`pin_painted`) and the window lets the picture go, so a pin keeps one copy of it.

#include <memory>

#include "base/rgba_image.h"
#include "pins/pin_geometry.h"

namespace tovenix::pins {

// A window-sized picture with `picture` at `content` (the content's corner within the window, in
// physical pixels) and nothing elsewhere, the band around the content included. Null when the picture
// would not be shown pixel for pixel there (its size is not the content's within a pixel): the page
// alone paints such a pin.
std::shared_ptr<const RgbaImage> pin_backdrop(const RgbaImage& picture, PhysicalSize window, PhysicalPoint content,
                                              PhysicalSize content_size);

}  // namespace tovenix::pins
