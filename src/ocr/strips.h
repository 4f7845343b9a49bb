#pragma once
// Pictures longer than the engine reads well are recognised in overlapping strips along their longer
// side; the strips' lines are mapped back onto the whole picture and a line read twice in an overlap
// is kept once. Pure; any thread.

#include <cstdint>
#include <vector>

#include "ocr/ocr_lines.h"

namespace tovenix::ocr {

inline constexpr std::uint32_t kMaxStripLength = 4000;
inline constexpr std::uint32_t kStripOverlap = 80;

struct Strip {
  std::uint32_t offset = 0, length = 0;
  bool operator==(const Strip&) const = default;
};

struct StripPlan {
  bool along_y = true;  // horizontal bands cut along y (H >= W), else vertical bands cut along x
  std::vector<Strip> strips;
};

// Whether a picture is recognised whole (no side over kMaxStripLength).
bool fits_one_piece(std::uint32_t width, std::uint32_t height);

// The strips of a picture, in order along its longer side.
StripPlan plan_strips(std::uint32_t width, std::uint32_t height);

// Maps a strip's lines (fractions of the strip) onto the whole picture (fractions of it).
void map_strip_lines(std::vector<RecognizedLine>& lines, const StripPlan& plan, const Strip& strip,
                     std::uint32_t width, std::uint32_t height);

// Keeps the first of two lines with the same text whose boxes overlap by at least half of the smaller
// box (the one with the higher confidence, were they to differ); the others stay in order.
std::vector<RecognizedLine> merge_strip_lines(std::vector<RecognizedLine> lines);

}  // namespace tovenix::ocr
