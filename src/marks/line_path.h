#pragma once
// The path of a line mark: the vertices the page sent, smoothed into a curve when asked, with the
// pieces of its arrow heads and the body shortened so that it ends under each head.

#include <vector>

#include "marks/mark.h"

namespace tovenix::marks {

struct LinePath {
  std::vector<PointF> points;
  std::vector<HeadShape> heads;  // the end head's pieces first, then the start head's
};

// points: exact vertices in frame pixels; stroke: width in pixels; scale: frame pixels per stage unit.
LinePath build_line_path(std::vector<PointF> points, LineMode mode, double stroke, double scale,
                         HeadKind start_head, HeadKind end_head);

}  // namespace tovenix::marks
