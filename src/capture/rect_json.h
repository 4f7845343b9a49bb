#pragma once
// The one writer of a rectangle for the page: {"x", "y", "width", "height"} in that order, each value as
// its rectangle holds it (whole numbers stay whole).

#include <nlohmann/json.hpp>

namespace tovenix::capture {

template <class Rectangle>
nlohmann::ordered_json rect_json(const Rectangle& r) {
  return {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
}

}  // namespace tovenix::capture
