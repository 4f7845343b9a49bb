#pragma once
// The annotation records the page sends, as they arrive: one JSON object per mark, tagged by "kind",
// with its positions and sizes in stage units. The readers here check presence and JSON types only;
// names, ranges and geometry are judged when a record is turned into a Mark (mark_validation.h).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"

namespace tovenix::marks {

// A point in stage units.
struct PointInput {
  double x = 0;
  double y = 0;
  bool operator==(const PointInput&) const = default;
};

// A rectangle, ellipse or circle of the shape tool, or the highlighter box of the pen tool.
struct ShapeInput {
  double x = 0, y = 0, width = 0, height = 0;
  std::string color;
  double stroke = 0;
  std::string shape;
  std::string line;
  double radius = 0;
  std::string fill;
  double rotation = 0;
  bool marker = false;
};

// A freehand or highlighter stroke.
struct PenInput {
  std::vector<PointInput> points;
  std::string color;
  double stroke = 0;
  bool highlight = false;
  std::string line;
  std::string blend;
};

// A straight line, polyline or curve, with or without arrow heads.
struct LineInput {
  std::string mode;
  std::vector<PointInput> points;
  std::string color;
  double stroke = 0;
  std::string line;
  bool arrow = false;
  std::string start_head;
  std::string end_head;
};

// An erased rectangle or brushed path.
struct EraseInput {
  std::string shape;
  double x = 0, y = 0, width = 0, height = 0;
  std::vector<PointInput> points;
  double size = 0;
  bool original = false;
};

// A numbered badge with an optional callout note raster.
struct StepInput {
  double x = 0, y = 0;
  std::uint32_t n = 0;
  std::string color;
  std::string face;
  std::string series;
  double size = 0;
  bool arrow = false;
  double guide = 0;
  double note_x = 0, note_y = 0;
  std::uint32_t note_w = 0, note_h = 0;
  std::string note_pixels;
};

// A text or watermark raster drawn by the page, with an optional shadow raster.
struct TextInput {
  double x = 0, y = 0;
  std::uint32_t pixel_width = 0, pixel_height = 0;
  std::string pixels;
  std::string shadow_pixels;
  double shadow_x = 0, shadow_y = 0;
};

// A mosaic, blur or solid cover over a rectangle or a brushed path.
struct CoverInput {
  double x = 0, y = 0, width = 0, height = 0;
  std::string mode;
  double amount = 0;
  std::string color;
  std::string shape;
  double grain = 0;
  std::vector<PointInput> points;
};

// The variants in the order the page's kinds are declared.
using MarkInput =
    std::variant<ShapeInput, PenInput, LineInput, EraseInput, StepInput, TextInput, CoverInput>;

// Bounds on what one read may hold. The page's real use stays far below them; they exist so that a
// malformed or hostile request is refused before it makes the host allocate or loop without end.
inline constexpr std::size_t kMaxMarkInputs = 10'000;      // records in one list
inline constexpr std::size_t kMaxPointInputs = 100'000;    // points in one list (about 28 minutes of
                                                           // freehand drawing at 60 samples a second)
inline constexpr std::size_t kMaxRasterPixels = 1u << 26;  // 8192 x 8192: an 8K frame fits twice
inline constexpr std::size_t kMaxRasterSide = 32'768;  // a stitched long capture runs to 30000
// Base64 text of the largest raster: four characters for every three bytes, padded.
inline constexpr std::size_t kMaxRasterTextBytes = (kMaxRasterPixels * 4 + 2) / 3 * 4;

// Reads one record; the problem text names the absent field, the unknown kind or the mistyped value.
Result<MarkInput> read_mark_input(const nlohmann::json& value);

// Reads a JSON array of records, all or nothing.
Result<std::vector<MarkInput>> read_mark_inputs(const nlohmann::json& value);

// Reads a JSON array of {x, y} points, all or nothing.
Result<std::vector<PointInput>> read_point_inputs(const nlohmann::json& value);

// The error a command replies with when one of its named arguments cannot be looked up or read.
std::string invalid_argument_error(std::string_view command, std::string_view key,
                                   std::string_view problem);

// Reads the required record argument `key` of a command from its JSON arguments; any failure is the
// command's invalid-argument error. A call that carried raw bytes instead of JSON is refused by the
// dispatcher before it gets here.
Result<MarkInput> invoke_arg_mark_input(std::string_view command, std::string_view key,
                                        const nlohmann::json& args);

// Reads the optional point list `key`: none when the arguments are not an object or the key is
// absent or null; a list that does not read is the command's invalid-argument error.
Result<std::optional<std::vector<PointInput>>> invoke_arg_points(std::string_view command,
                                                                 std::string_view key,
                                                                 const nlohmann::json& args);

}  // namespace tovenix::marks
