#pragma once
// Rectangles, one type per coordinate space, so a rectangle of one space cannot be passed where another
// is meant; going from one space to another is always a call that says how.
//
//   DesktopRect  physical pixels of the whole desktop (the X screen), signed: monitors left of or above
//                the primary one have negative corners; a window's place and a second screen's span.
//   FrameRect    pixels of one picture or one monitor, from its top-left corner; never negative.
//   LogicalRect  desktop pixels divided by the monitor's scale factor (what the desktop reports as
//                logical units); a monitor's rectangle.
//   StageRect    CSS pixels of an overlay page (the stage); what the page sends.
//   WindowRect   physical pixels inside one window, from its inner top-left corner; signed, as a hole
//                asked for may reach past the window's edges.
//   SelectionRect  pixels of the selection's picture, from the selection's corner; the corner is signed
//                because a turned shape is kept whole and may begin outside the selection, while a size
//                is never negative.
//
// Points have a type for the two spaces that need one: DesktopPoint (a window's corner on the desktop)
// and LogicalPoint, the one point type the modes share.

#include <cstdint>

namespace tovenix {

// `Size` differs from `Unit` only where a space has signed corners but sizes that cannot be negative.
template <class Unit, class Space, class Size = Unit>
struct Rect {
  Unit x{}, y{};
  Size width{}, height{};
  bool operator==(const Rect&) const = default;
};

struct DesktopSpace;
struct FrameSpace;
struct LogicalSpace;
struct StageSpace;
struct SelectionSpace;
struct WindowSpace;

using DesktopRect = Rect<std::int32_t, DesktopSpace>;
using FrameRect = Rect<std::uint32_t, FrameSpace>;
using LogicalRect = Rect<double, LogicalSpace>;
using StageRect = Rect<double, StageSpace>;
using SelectionRect = Rect<std::int32_t, SelectionSpace, std::uint32_t>;
using WindowRect = Rect<std::int32_t, WindowSpace>;

// A point in desktop (physical) pixels.
struct DesktopPoint {
  std::int32_t x = 0, y = 0;
  bool operator==(const DesktopPoint&) const = default;
};

// A point in logical pixels: desktop pixels divided by the monitor's scale factor.
struct LogicalPoint {
  double x = 0, y = 0;
  bool operator==(const LogicalPoint&) const = default;
};

// A logical rectangle in desktop pixels at `scale` (1 when the scale is not a finite number above 0):
// each value times the scale, rounded half away from zero and saturated into 32 bits; width and height
// at least 1.
DesktopRect desktop_of(const LogicalRect& rect, double scale);

// `rect` moved so that `origin`'s corner becomes (0, 0), saturated into 32 bits.
DesktopRect relative_to(const DesktopRect& rect, const DesktopRect& origin);

// A window of `width` x `height` desktop pixels in the middle of `area`; one larger than the area keeps
// its top-left corner on it, where its title and close button are.
DesktopRect centred_in(const DesktopRect& area, std::int32_t width, std::int32_t height);

// Whether the point lies on `area`.
bool contains(const DesktopRect& area, std::int32_t x, std::int32_t y);

}  // namespace tovenix
