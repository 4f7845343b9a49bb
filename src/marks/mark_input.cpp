/*
 * Reads parsed JSON into typed mark records, or returns a message naming the problem. The kind
 * field selects a reader function, which pulls its fields through a FieldReader and lets it decide
 * at the end between a record and an error. Lists of marks and points are limited in length before
 * their items are read. The command helpers at the end fetch one argument and wrap a reading error
 * with the command and key. Only types, presence, integer range and sizes are checked here; texts
 * such as a colour or mode pass through as they came.
 */
#include "marks/mark_input.h"

#include <array>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

namespace tovenix::marks {
namespace {

using nlohmann::json;

// A name's position selects the reader at the same position in kReaders, so the two arrays must
// keep the same order.
constexpr std::array<std::string_view, 7> kKindNames = {"shape", "pen",  "line", "erase",
                                                        "step",  "text", "cover"};

// Supplies the words for error messages. Signed and unsigned integers share one name, since the
// difference is only in how the library stores them.
std::string type_name(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean";
    case json::value_t::string: return "string";
    case json::value_t::array: return "array";
    case json::value_t::object: return "object";
    case json::value_t::number_float: return "floating-point number";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer";
    default: return "value";
  }
}

// A text under x gives: invalid type for `x`: string, expected a number.
std::string wrong_type(std::string_view key, const json& value, std::string_view expected) {
  return "invalid type for `" + std::string(key) + "`: " + type_name(value) + ", expected " +
         std::string(expected);
}

std::string too_many(std::string_view what, std::size_t count, std::size_t cap) {
  return "too many " + std::string(what) + ": " + std::to_string(count) + " (at most " +
         std::to_string(cap) + ")";
}

// Other keys are ignored. A mistyped coordinate is reported before a missing one: an object
// holding only a text y fails on the type of y, not on the absence of x.
Result<PointInput> read_point(const json& value) {
  if (!value.is_object()) return fail(wrong_type("point", value, "an object with x and y"));
  PointInput point;
  bool has_x = false, has_y = false;
  for (const auto& [key, item] : value.items()) {
    if (key != "x" && key != "y") continue;
    if (!item.is_number()) return fail(wrong_type(key, item, "a number"));
    (key == "x" ? point.x : point.y) = item.get<double>();
    (key == "x" ? has_x : has_y) = true;
  }
  if (!has_x) return fail("missing field `x`");
  if (!has_y) return fail("missing field `y`");
  return point;
}

// Reads the fields of one variant in declaration order. The first mistyped value is the problem
// reported; only when every present value has the right type is the first absent required field.
class FieldReader {
 public:
  // Holds a reference, so the JSON object must outlive the reader.
  explicit FieldReader(const json& object) : object_(object) {}

  // A fallback makes the field optional, but only when its key is absent: a null is a present
  // value and is reported as mistyped. Without a fallback, an absent key leaves the output as it
  // was, and finish then refuses the record.
  void number(const char* key, double& out, std::optional<double> fallback = std::nullopt) {
    const json* item = find(key, fallback.has_value());
    if (!item) {
      if (fallback) out = *fallback;
      return;
    }
    if (!item->is_number()) return note_type(key, *item, "a number");
    out = item->get<double>();
  }

  void u32(const char* key, std::uint32_t& out, std::optional<std::uint32_t> fallback = std::nullopt) {
    const json* item = find(key, fallback.has_value());
    if (!item) {
      if (fallback) out = *fallback;
      return;
    }
    // 3.0 and 1e3 are floating-point numbers in JSON's own terms and do not count as integers.
    if (item->is_number_integer()) {
      // The value is tested in the form the library stores it in, signed or unsigned, before it is
      // narrowed below. Both -1 and 4294967296 are refused here rather than wrapped.
      const bool fits = item->is_number_unsigned()
                            ? item->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()
                            : std::in_range<std::uint32_t>(item->get<std::int64_t>());
      if (!fits)
        return note_problem("`" + std::string(key) + "` is out of range for an unsigned 32-bit integer");
      out = item->is_number_unsigned() ? static_cast<std::uint32_t>(item->get<std::uint64_t>())
                                       : static_cast<std::uint32_t>(item->get<std::int64_t>());
      return;
    }
    note_type(key, *item, "an unsigned 32-bit integer");
  }

  void boolean(const char* key, bool& out, std::optional<bool> fallback = std::nullopt) {
    const json* item = find(key, fallback.has_value());
    if (!item) {
      if (fallback) out = *fallback;
      return;
    }
    if (!item->is_boolean()) return note_type(key, *item, "a boolean");
    out = item->get<bool>();
  }

  void text(const char* key, std::string& out, bool optional = false,
            std::size_t max_bytes = std::numeric_limits<std::size_t>::max()) {
    const json* item = find(key, optional);
    if (!item) return;  // an absent optional text stays empty
    if (!item->is_string()) return note_type(key, *item, "a string");
    const auto& s = item->get_ref<const std::string&>();
    // The limit counts bytes, not characters, and is inclusive. Testing it through the reference
    // keeps an oversized text from being copied.
    if (s.size() > max_bytes)
      return note_problem("`" + std::string(key) + "` holds " + std::to_string(s.size()) +
                          " bytes, more than the " + std::to_string(max_bytes) + " a raster may have");
    out = s;
  }

  void points(const char* key, std::vector<PointInput>& out, bool optional = false) {
    const json* item = find(key, optional);
    if (!item) return;
    auto read = read_point_inputs(*item);
    // A problem inside the list is noted like a mistyped value, so it outranks absent fields. The
    // message then reads like: field `points`: missing field `x`.
    if (!read) return note_problem("field `" + std::string(key) + "`: " + read.error());
    out = std::move(*read);
  }

  template <class T>
  Result<MarkInput> finish(T record) {
    // Called last, after the fields have been read, because only then is it known whether a type
    // problem exists to outrank an absent field. The message is moved out, so a reader is good for
    // one finish.
    if (!type_problem_.empty()) return fail(std::move(type_problem_));
    if (!first_absent_.empty()) return fail("missing field `" + first_absent_ + "`");
    return MarkInput(std::move(record));
  }

 private:
  const json* find(const char* key, bool optional) {
    auto it = object_.find(key);
    if (it == object_.end()) {
      // Only notes the absence and lets reading go on, since a later field may hold a mistyped
      // value that takes precedence.
      if (!optional && first_absent_.empty()) first_absent_ = key;
      return nullptr;
    }
    return &*it;
  }
  void note_type(const char* key, const json& item, std::string_view expected) {
    note_problem(wrong_type(key, item, expected));
  }
  void note_problem(std::string problem) {
    // Later problems are dropped, so the order of the calls decides which one is reported.
    if (type_problem_.empty()) type_problem_ = std::move(problem);
  }

  const json& object_;
  // Kept apart from the absent key below so that finish can rank the two; an empty string means
  // nothing was noted.
  std::string type_problem_;
  std::string first_absent_;
};

// The order of these calls is the order in which problems are found: if both x and color are
// absent, x is named. Moving a line changes the message. No field has a fallback, so a shape must
// carry them all.
Result<MarkInput> read_shape(FieldReader& f) {
  ShapeInput r;
  f.number("x", r.x);
  f.number("y", r.y);
  f.number("width", r.width);
  f.number("height", r.height);
  f.text("color", r.color);
  f.number("stroke", r.stroke);
  f.text("shape", r.shape);
  f.text("line", r.line);
  f.number("radius", r.radius);
  f.text("fill", r.fill);
  f.number("rotation", r.rotation);
  f.boolean("marker", r.marker);
  return f.finish(std::move(r));
}

Result<MarkInput> read_pen(FieldReader& f) {
  PenInput r;
  f.points("points", r.points);
  f.text("color", r.color);
  f.number("stroke", r.stroke);
  f.boolean("highlight", r.highlight);
  f.text("line", r.line);
  f.text("blend", r.blend);
  return f.finish(std::move(r));
}

// The JSON keys are in camel case, startHead and endHead, while the record's members use
// underscores. The mode and head names are stored as text and not compared with anything here.
Result<MarkInput> read_line(FieldReader& f) {
  LineInput r;
  f.text("mode", r.mode);
  f.points("points", r.points);
  f.text("color", r.color);
  f.number("stroke", r.stroke);
  f.text("line", r.line);
  f.boolean("arrow", r.arrow);
  f.text("startHead", r.start_head);
  f.text("endHead", r.end_head);
  return f.finish(std::move(r));
}

// The rectangle's numbers and the size are required whatever the shape says; only the points and
// the original flag may be left out.
Result<MarkInput> read_erase(FieldReader& f) {
  EraseInput r;
  f.text("shape", r.shape);
  f.number("x", r.x);
  f.number("y", r.y);
  f.number("width", r.width);
  f.number("height", r.height);
  f.points("points", r.points, /*optional=*/true);
  f.number("size", r.size);
  f.boolean("original", r.original, false);
  return f.finish(std::move(r));
}

// The note fields may be absent, so a step without a note reads as offsets and sizes of 0 and an
// empty raster text. The badge's own fields are required.
Result<MarkInput> read_step(FieldReader& f) {
  StepInput r;
  f.number("x", r.x);
  f.number("y", r.y);
  f.u32("n", r.n);
  f.text("color", r.color);
  f.text("face", r.face);
  f.text("series", r.series);
  f.number("size", r.size);
  f.boolean("arrow", r.arrow);
  f.number("guide", r.guide);
  f.number("noteX", r.note_x, 0.0);
  f.number("noteY", r.note_y, 0.0);
  f.u32("noteW", r.note_w, 0u);
  f.u32("noteH", r.note_h, 0u);
  f.text("notePixels", r.note_pixels, /*optional=*/true, kMaxRasterTextBytes);
  return f.finish(std::move(r));
}

// The main raster is required and the shadow is not; each is held to the same byte limit
// separately.
Result<MarkInput> read_text(FieldReader& f) {
  TextInput r;
  f.number("x", r.x);
  f.number("y", r.y);
  f.u32("pixelWidth", r.pixel_width);
  f.u32("pixelHeight", r.pixel_height);
  f.text("pixels", r.pixels, /*optional=*/false, kMaxRasterTextBytes);
  f.text("shadowPixels", r.shadow_pixels, /*optional=*/true, kMaxRasterTextBytes);
  f.number("shadowX", r.shadow_x, 0.0);
  f.number("shadowY", r.shadow_y, 0.0);
  return f.finish(std::move(r));
}

// The box is required even when points are given. An absent shape stays an empty text and an
// absent grain becomes 0.
Result<MarkInput> read_cover(FieldReader& f) {
  CoverInput r;
  f.number("x", r.x);
  f.number("y", r.y);
  f.number("width", r.width);
  f.number("height", r.height);
  f.text("mode", r.mode);
  f.number("amount", r.amount);
  f.text("color", r.color);
  f.text("shape", r.shape, /*optional=*/true);
  f.number("grain", r.grain, 0.0);
  f.points("points", r.points, /*optional=*/true);
  return f.finish(std::move(r));
}

using VariantReader = Result<MarkInput> (*)(FieldReader&);
// Runs parallel to kKindNames. A new kind needs an entry at the same place in both arrays, and its
// name in the unknown-kind message, which is written out by hand.
constexpr std::array<VariantReader, 7> kReaders = {read_shape, read_pen,  read_line, read_erase,
                                                   read_step,  read_text, read_cover};

}  // namespace

Result<MarkInput> read_mark_input(const json& value) {
  if (!value.is_object()) return fail(wrong_type("mark", value, "an object"));
  auto kind = value.find("kind");
  if (kind == value.end()) return fail("missing field `kind`");
  if (!kind->is_string()) return fail(wrong_type("kind", *kind, "a string"));
  const auto& name = kind->get_ref<const std::string&>();
  for (std::size_t i = 0; i < kKindNames.size(); ++i) {
    if (name != kKindNames[i]) continue;
    // A fresh reader for each mark, so that problems noted for one cannot appear in another.
    FieldReader fields(value);
    return kReaders[i](fields);
  }
  return fail("unknown kind `" + name +
              "`, expected one of `shape`, `pen`, `line`, `erase`, `step`, `text`, `cover`");
}

Result<std::vector<MarkInput>> read_mark_inputs(const json& value) {
  if (!value.is_array()) return fail(wrong_type("marks", value, "an array of marks"));
  // The count is tested before the reserve, so an overlong list costs neither memory nor parsing
  // into records.
  if (value.size() > kMaxMarkInputs) return fail(too_many("marks", value.size(), kMaxMarkInputs));
  std::vector<MarkInput> out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    auto mark = read_mark_input(value[i]);
    // One bad mark rejects the whole list. The index counts from 0, so "mark 2" is the third.
    if (!mark) return fail("mark " + std::to_string(i) + ": " + mark.error());
    out.push_back(std::move(*mark));
  }
  return out;
}

Result<std::vector<PointInput>> read_point_inputs(const json& value) {
  if (!value.is_array()) return fail(wrong_type("points", value, "an array of points"));
  if (value.size() > kMaxPointInputs) return fail(too_many("points", value.size(), kMaxPointInputs));
  std::vector<PointInput> out;
  out.reserve(value.size());
  for (const auto& item : value) {
    auto point = read_point(item);
    // The point's message is passed on without an index, unlike that of a mark in a list.
    if (!point) return fail(point.error());
    out.push_back(*point);
  }
  return out;
}

// Command c, key k and problem p give: invalid args `k` for command `c`: p.
std::string invalid_argument_error(std::string_view command, std::string_view key,
                                   std::string_view problem) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(problem);
  return text;
}

Result<MarkInput> invoke_arg_mark_input(std::string_view command, std::string_view key,
                                        const json& args) {
  // A lookup by key applies only to objects, so other values take end() here and are caught by the
  // first half of the next test. They are then reported as a missing key.
  auto it = args.is_object() ? args.find(key) : args.end();
  if (!args.is_object() || it == args.end()) {
    std::string problem = "command ";
    problem.append(command).append(" missing required key ").append(key);
    return fail(invalid_argument_error(command, key, problem));
  }
  auto mark = read_mark_input(*it);
  if (!mark) return fail(invalid_argument_error(command, key, mark.error()));
  return mark;
}

// An absent argument is a success without a value here, whereas the mark argument above is
// required.
Result<std::optional<std::vector<PointInput>>> invoke_arg_points(std::string_view command,
                                                                 std::string_view key,
                                                                 const json& args) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  // An explicit null counts as absent. An empty array does not: it comes back as a list with no
  // points, which the caller can tell apart from no list.
  if (it == args.end() || it->is_null()) return std::nullopt;
  auto points = read_point_inputs(*it);
  if (!points) return fail(invalid_argument_error(command, key, points.error()));
  return std::optional(std::move(*points));
}

}  // namespace tovenix::marks
