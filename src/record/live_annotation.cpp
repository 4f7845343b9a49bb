/*
 * Turns what the page sends about a live annotation into changes in device pixels and puts them on
 * the recording's log. JSON is first read into plain records with type checks only; names, ranges
 * and scaling are handled afterwards, against the stage of the running session. Errors travel back
 * as sentences for the page, and the first one found ends the work. The last step,
 * append_live_change(), works on a log its caller has locked, and it alone decides the change's
 * time, its target id and whether it is refused.
 */
#include "record/live_annotation.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/numeric.h"
#include "core/ops_fields.h"
#include "marks/mark_names.h"
#include "record/recorder_state.h"

namespace tovenix::record {
namespace {

using nlohmann::json;

constexpr const char* kLateAnnotation = "An annotation arrived after its frame was already written.";
constexpr double kMaxPixels = 4294967295.0;

// Rounds before saturating, so 2.5 becomes 3 and -2.5 becomes -3, while a value beyond 32 bits
// ends at the nearest limit.
std::int32_t to_device(double v) { return num::saturate<std::int32_t>(num::round_half_away(v)); }

// A field that is absent or null stays unset; one of another type is refused.
template <class T>
Status read_field(const json& object, const char* key, std::optional<T>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if constexpr (std::is_same_v<T, std::string>) {
    if (!it->is_string()) return fail(std::string("style: ") + key + " is not a text");
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!it->is_boolean()) return fail(std::string("style: ") + key + " is not true or false");
  } else {
    // Whole numbers pass as well as fractions; get() converts either to the field's type.
    if (!it->is_number()) return fail(std::string("style: ") + key + " is not a number");
  }
  out = it->get<T>();
  return {};
}

// Null reads as 0, and so does an absent key, because read_text_input() hands absent keys over as
// null.
Result<double> read_text_number(const json& value, const char* key) {
  if (value.is_null()) return 0.0;
  if (!value.is_number()) return fail(std::string("text: ") + key + " is not a number");
  return value.get<double>();
}

Result<std::uint32_t> read_text_size(const json& value, const char* key) {
  if (value.is_null()) return 0u;
  // A number written with a fraction part, even 3.0, is refused. The range is checked in 64 bits,
  // before the narrowing cast could wrap it.
  if (!value.is_number_integer() || value.get<std::int64_t>() < 0 ||
      value.get<std::int64_t>() > std::numeric_limits<std::uint32_t>::max())
    return fail(std::string("text: ") + key + " is not a whole number from 0 to 4294967295");
  return static_cast<std::uint32_t>(value.get<std::int64_t>());
}

Result<std::string> read_text_string(const json& value, const char* key) {
  if (!value.is_string()) return fail(std::string("text: ") + key + " is missing or not a text");
  return value.get<std::string>();
}

// Device pixels for a length of `units` stage units at the mean of both axes' scales, at least one.
std::uint32_t device_amount(std::optional<double> amount, const marks::MarkStage& stage) {
  // An amount that is absent or not finite counts as 12. The floor of 1 applies before scaling and
  // again after it, so a small stage scale cannot round the result to 0. With both axes at scale
  // 2, 12 gives 24.
  double a = amount && std::isfinite(*amount) ? *amount : 12.0;
  a = std::max(a, 1.0);
  if (stage.stage_width > 0 && stage.stage_height > 0)
    a = a * (stage.image_width / stage.stage_width + stage.image_height / stage.stage_height) / 2;
  return static_cast<std::uint32_t>(std::min(std::max(1.0, num::round_half_away(a)), kMaxPixels));
}

// A stage length scaled to the stage's device width: never 0 for a length above 0.
std::uint32_t device_width(std::uint32_t units, const marks::MarkStage& stage) {
  // Without a usable width there is no scale, so the result is the minimum of 1. Otherwise only
  // the horizontal scale counts: 3 units at 1.5 device pixels each give 4.5, rounded to 5.
  if (!(stage.image_width > 0 && stage.stage_width > 0)) return 1;
  const double scaled = num::round_half_away(units * static_cast<double>(stage.image_width) / stage.stage_width);
  return static_cast<std::uint32_t>(std::min(std::max(1.0, scaled), kMaxPixels));
}

// Unset text leaves `out` unset, so a restyle carries just the fields the page named; a name the
// parser rejects returns the parser's own error.
template <class T, class Parse>
Status convert_name(const std::optional<std::string>& text, std::optional<T>& out, Parse parse) {
  if (!text) return {};
  auto parsed = parse(*text);
  if (!parsed) return fail(parsed.error());
  out = *parsed;
  return {};
}

// The page time of a change (step 5 of the common steps).
double change_page_time(const AnnotationLog& log, std::optional<double> front_ms) {
  // A pause outranks the page's own time: changes made while paused all start from the moment of
  // the pause. The clock is the last resort, multiplied by 1000 to match the milliseconds of the
  // other two.
  if (log.phase == RecorderPhase::Paused) return log.page_time_at_pause;
  if (front_ms) return *front_ms;
  return 1000 * native_clock_now();
}

// Needs the log locked by the caller, since it may write failure_text. Only PastWatermark sets
// that text and gets its own sentence; other refusals leave it alone and name the reason in the
// answer.
std::string refuse(AnnotationLog& log, const MarkRefusal& refusal) {
  const std::string text = format_timeline_event(refusal);
  core::write_ops_event("record-mark-refused",
                        core::OpsFields().number("session", log.generation).text("reason", text));
  const auto* rejection = std::get_if<EventRejection>(&refusal);
  if (rejection && *rejection == EventRejection::PastWatermark) {
    log.failure_text = kLateAnnotation;
    return kLateAnnotation;
  }
  return "The annotation was refused (" + text + ").";
}

}  // namespace

Result<StyleInput> read_style_input(const json& value) {
  if (!value.is_object()) return fail("style: expected an object");
  StyleInput in;
  // All twelve fields are read before the loop starts, in the order listed, so with several bad
  // fields the error names the first of them in this list.
  for (Status read : {read_field(value, "color", in.color), read_field(value, "stroke", in.stroke),
                      read_field(value, "radius", in.radius), read_field(value, "fill", in.fill),
                      read_field(value, "line", in.line), read_field(value, "blend", in.blend),
                      read_field(value, "highlight", in.highlight), read_field(value, "shape", in.shape),
                      read_field(value, "face", in.face), read_field(value, "series", in.series),
                      read_field(value, "mode", in.mode), read_field(value, "amount", in.amount)}) {
    if (!read) return fail(read.error());
  }
  return in;
}

Result<TextInput> read_text_input(const json& value) {
  // Static because the lambda returns a reference to it for an absent key.
  static const json kNull;
  auto field = [&](const char* key, std::size_t index) -> const json& {
    if (value.is_array()) return value[index];
    auto it = value.find(key);
    return it == value.end() ? kNull : *it;
  };
  // Both shape checks must come before the first field() call: indexing a constant JSON array past
  // its end is undefined, so the array has to hold exactly six values.
  if (value.is_array() && value.size() != 6) return fail("text: expected six values");
  if (!value.is_array() && !value.is_object()) return fail("text: expected an object or six values");
  TextInput in;
  auto text = read_text_string(field("text", 0), "text");
  auto x = read_text_number(field("x", 1), "x");
  auto y = read_text_number(field("y", 2), "y");
  auto width = read_text_size(field("pixelWidth", 3), "pixelWidth");
  auto height = read_text_size(field("pixelHeight", 4), "pixelHeight");
  auto pixels = read_text_string(field("pixels", 5), "pixels");
  // Picks the error of the first failing field in positional order; past this loop all six results
  // hold values and can be dereferenced.
  for (const std::string* error : {text ? nullptr : &text.error(), x ? nullptr : &x.error(),
                                   y ? nullptr : &y.error(), width ? nullptr : &width.error(),
                                   height ? nullptr : &height.error(), pixels ? nullptr : &pixels.error()}) {
    if (error) return fail(*error);
  }
  return TextInput{std::move(*text), *x, *y, *width, *height, std::move(*pixels)};
}

Samples stage_points_to_device(std::span<const marks::PointInput> points, const marks::MarkStage& stage) {
  const double sx = stage.image_width / stage.stage_width;
  const double sy = stage.image_height / stage.stage_height;
  Samples out;
  out.reserve(points.size());
  for (const marks::PointInput& p : points) {
    // Offsets subtracted in 64 bits, then saturated again: a point far outside stays far outside.
    const auto x = static_cast<std::int64_t>(to_device(p.x * sx)) - stage.sel_x;
    // The point is rounded in whole-image pixels before the area's corner is taken off. At scale
    // 2, y = 10.25 gives 20.5, rounded to 21, and with sel_y = 5 the result is 16.
    const auto y = static_cast<std::int64_t>(to_device(p.y * sy)) - stage.sel_y;
    out.push_back({num::saturate<std::int32_t>(static_cast<double>(x)), num::saturate<std::int32_t>(static_cast<double>(y))});
  }
  return out;
}

// A move is a difference between two points, so the area's offset cancels out and is not
// subtracted. Small moves can vanish: 0.2 at scale 2 is 0.4, which rounds to 0.
ShiftBy stage_move_to_device(double dx, double dy, const marks::MarkStage& stage) {
  return ShiftBy{to_device(dx * (stage.image_width / stage.stage_width)),
                 to_device(dy * (stage.image_height / stage.stage_height))};
}

Result<StyleChange> convert_style_input(const StyleInput& in, const marks::MarkStage& stage) {
  StyleChange change;
  if (auto s = convert_name(in.color, change.color, marks::parse_hex_color); !s) return fail(s.error());
  if (in.stroke) {
    auto stroke = marks::check_stroke_width(*in.stroke);
    if (!stroke) return fail(stroke.error());
    change.stroke = device_width(*stroke, stage);
  }
  if (in.radius) {
    auto radius = marks::check_corner_radius(*in.radius);
    if (!radius) return fail(radius.error());
    // Zero is kept apart because device_width() returns at least 1, which would turn a radius of 0
    // into 1.
    change.radius = *radius == 0 ? 0 : device_width(*radius, stage);
  }
  if (auto s = convert_name(in.fill, change.fill, marks::parse_fill_style); !s) return fail(s.error());
  if (auto s = convert_name(in.line, change.line, marks::parse_line_style); !s) return fail(s.error());
  if (auto s = convert_name(in.blend, change.blend, marks::parse_blend); !s) return fail(s.error());
  if (auto s = convert_name(in.shape, change.shape, marks::parse_shape_kind); !s) return fail(s.error());
  if (auto s = convert_name(in.face, change.face, marks::parse_step_face); !s) return fail(s.error());
  if (auto s = convert_name(in.series, change.series, marks::parse_step_series); !s) return fail(s.error());
  if (auto s = convert_name(in.mode, change.mode, marks::parse_cover_mode); !s) return fail(s.error());
  // An amount has no failing check; device_amount() corrects it instead, so from here on the
  // conversion succeeds.
  if (in.amount) change.amount = device_amount(in.amount, stage);
  change.highlight = in.highlight;
  return change;
}

std::string format_timeline_event(const MarkRefusal& refusal) {
  if (std::holds_alternative<OriginalErase>(refusal)) return "OriginalErase";
  if (std::holds_alternative<RasterPending>(refusal)) return "RasterPending";
  // std::get cannot throw here, as the other two alternatives have already returned. A new
  // alternative in MarkRefusal needs its own branch above this line.
  return "Event(" + std::string(format_event_rejection(std::get<EventRejection>(refusal))) + ")";
}

std::optional<MarkRefusal> mark_refusal(const marks::Mark& mark, bool check_raster) {
  if (const auto* erase = std::get_if<marks::EraseMark>(&mark); erase && erase->original) return OriginalErase{};
  if (const auto* text = std::get_if<marks::TextMark>(&mark); text && check_raster) {
    const std::uint64_t w = text->width, h = text->height;
    // The raster must hold exactly four values per pixel, so 10 by 5 needs 200. Keeping w * h
    // below 2^62 ensures that multiplying by 4 cannot wrap and match a wrong size.
    const bool complete = w > 0 && h > 0 && w * h < (std::uint64_t{1} << 62) && text->pixels.size() == w * h * 4;
    if (!complete) return RasterPending{};
  }
  return std::nullopt;
}

// The caller must hold the log's lock for the whole call, because the next id is read near the top
// and advanced at the end; another change in between could be given the same id.
Result<std::int32_t> append_live_change(AnnotationLog& log, std::optional<double> front_ms, LiveChange change) {
  if (log.session_closed) return fail("The recording session is closed.");
  if (log.session_stopped) return fail("The recording has already stopped.");
  const double page_ms = nudge_late_front_ms(log, change_page_time(log, front_ms));
  const std::int32_t target = change.target.value_or(log.next_mark_id);
  // A refusal found earlier wins even when a body is present: record_begin() fills in both, and
  // the body must then not reach the time line.
  if (change.refusal) {
    ++log.refused_count;
    return fail(refuse(log, *change.refusal));
  }
  if (!change.body) return target;
  if (auto pushed = push_timeline_event(log, page_ms, target, std::move(*change.body)); !pushed)
    return fail(refuse(log, pushed.error()));
  // The id advances only after a successful push, so a refused new mark uses none up: if the next
  // id is 7 and the push fails, the next new mark is still 7.
  if (!change.target) log.next_mark_id = target + 1;
  return target;
}

}  // namespace tovenix::record
