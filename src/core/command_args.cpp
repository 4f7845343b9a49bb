/*
 * Turns the JSON text of a command call into typed argument values, or into an error text naming
 * the command and the argument. ArgsBody::parse runs once per body, enforces the caps on size,
 * depth and value count, and records keys that occur twice. decode_args then walks the argument
 * definitions in order and has decode_arg look up, check and convert each value. Parsing does not
 * report failure itself: it stores a form in the body, and decode_arg turns that form into the
 * error.
 */
#include "core/command_args.h"

#include <cmath>
#include <limits>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/wire_shapes.h"

namespace tovenix::core {
namespace {

using nlohmann::json;

// Thrown from the parser's callback to stop a body that goes over a cap; caught in ArgsBody::parse.
struct CapExceeded {
  // Becomes the body's refusal text, which decode_arg later reports as the detail.
  std::string reason;
};

std::string_view trim_ascii_space(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  std::size_t first = text.find_first_not_of(kSpace);
  // A text of nothing but blanks gives an empty view, which parse treats like an empty body.
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

// How a value is named in a mismatch: its JSON kind, with the value itself for scalars that are short.
std::string found(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case json::value_t::string:
      // Only the kind is named, so the text of a string argument does not end up in the error.
      return "string";
    case json::value_t::array:
      return "array";
    case json::value_t::object:
      return "object";
    default:
      return "value";
  }
}

std::string at(std::string_view where) { return where.empty() ? std::string() : " at " + std::string(where); }

std::string invalid_type(const json& value, std::string_view expected, std::string_view where = {}) {
  return "invalid type: " + found(value) + ", expected " + std::string(expected) + at(where);
}

std::string invalid_value(const json& value, std::string_view expected, std::string_view where = {}) {
  return "invalid value: " + found(value) + ", expected " + std::string(expected) + at(where);
}

std::string invalid_length(std::size_t length, std::string_view expected, std::string_view where = {}) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected) + at(where);
}

// Integers arrive as nlohmann's signed or unsigned kinds; "-0" is a signed zero. Fractions and
// exponents arrive as floats, which no integer type accepts, whatever their value.
template <class Int>
Result<Int> read_integer(const json& value, std::string_view expected, std::string_view where = {}) {
  // This test has to come first: nlohmann's is_number_integer is also true for unsigned values,
  // and reading a large one as int64 would change it.
  if (value.is_number_unsigned()) {
    std::uint64_t v = value.get<std::uint64_t>();
    // std::cmp_greater compares by value whatever the signedness. For a 32-bit signed target,
    // 3000000000 exceeds 2147483647 and fails as "invalid value", not "invalid type".
    if (std::cmp_greater(v, std::numeric_limits<Int>::max())) return fail(invalid_value(value, expected, where));
    return static_cast<Int>(v);
  }
  if (value.is_number_integer()) {
    std::int64_t v = value.get<std::int64_t>();
    // For an unsigned target the lower bound is 0, so -1 is refused here instead of wrapping to a
    // large number.
    if (std::cmp_less(v, std::numeric_limits<Int>::min()) || std::cmp_greater(v, std::numeric_limits<Int>::max())) {
      return fail(invalid_value(value, expected, where));
    }
    return static_cast<Int>(v);
  }
  return fail(invalid_type(value, expected, where));
}

Result<double> read_number(const json& value, std::string_view where = {}) {
  if (!value.is_number()) return fail(invalid_type(value, "a number", where));
  // Integers are accepted as well; beyond 2^53 the conversion to double may round them.
  double v = value.get<double>();
  // The parser refuses numbers beyond the float range; this keeps the promise if that ever changes.
  if (!std::isfinite(v)) return fail(invalid_value(value, "a finite number", where));
  return v;
}

Result<std::string> read_text(const json& value) {
  if (!value.is_string()) return fail(invalid_type(value, "a string"));
  const auto& text = value.get_ref<const std::string&>();
  // The limit counts the bytes of the decoded string, after JSON escapes have been resolved, not
  // its characters.
  if (text.size() > kMaxTextArgBytes) {
    return fail(invalid_length(text.size(), "a string of at most " + std::to_string(kMaxTextArgBytes) + " bytes"));
  }
  return text;
}

Result<Int32x4> read_four_int32(const json& value, std::string_view key) {
  constexpr std::string_view kExpected = "an array of four 32-bit integers";
  if (!value.is_array()) return fail(invalid_type(value, kExpected));
  if (value.size() != 4) return fail(invalid_length(value.size(), kExpected));
  Int32x4 out{};
  for (std::size_t i = 0; i < 4; ++i) {
    // Names the element in the error: a bad third value of key "area" is reported "at area[2]".
    std::string where = std::string(key) + "[" + std::to_string(i) + "]";
    auto v = read_integer<std::int32_t>(value[i], "a 32-bit integer", where);
    if (!v) return fail(v.error());
    out[i] = *v;
  }
  return out;
}

Result<std::vector<StageRect>> read_overlay_boxes(const json& value, std::string_view key) {
  if (!value.is_array()) return fail(invalid_type(value, "an array of rectangles"));
  // Checked before the reserve, so the list length cannot ask for more memory than the cap allows.
  if (value.size() > kMaxOverlayBoxes) {
    return fail(invalid_length(value.size(), "at most " + std::to_string(kMaxOverlayBoxes) + " rectangles"));
  }
  std::vector<StageRect> boxes;
  boxes.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    auto box = read_overlay_box(value[i], std::string(key) + "[" + std::to_string(i) + "]");
    if (!box) return fail(box.error());
    boxes.push_back(*box);
  }
  return boxes;
}

// The JSON shape a record type must have before its owner's reader sees it.
Result<void> check_record_shape(ArgType type, const json& value) {
  bool list = type == ArgType::MarkInputList || type == ArgType::PointInputList || type == ArgType::ProbeInputList;
  // A text record may also come as its values in order.
  if (type == ArgType::TextInput && value.is_array()) return {};
  if (list && !value.is_array()) return fail(invalid_type(value, "an array"));
  // A document request may also come as the array of its values in field order.
  if (type == ArgType::DocRequest && value.is_array()) return {};
  if (!list && !value.is_object()) return fail(invalid_type(value, "an object"));
  return {};
}

Result<ArgValue> read_record(const ArgDef& def, const json& value, const RecordReaders& readers) {
  if (auto shape = check_record_shape(def.type, value); !shape) return fail(shape.error());
  // The table is indexed by the numeric value of the type, so readers have to be stored under the
  // same enum values.
  const RecordReader& reader = readers[static_cast<std::size_t>(def.type)];
  // With no reader registered, only the outer shape has been checked, and the value comes back as
  // an empty record.
  if (!reader) return ArgValue{RecordValue{}};
  try {
    auto record = reader(value);
    if (!record) return fail(record.error());
    return ArgValue{std::move(*record)};
  } catch (const json::exception& e) {
    // A reader that reaches for a value of the wrong kind reports it like any other mismatch.
    return fail(e.what());
  }
}

// Reads a present value of the argument's type; the error is the detail.
Result<ArgValue> read_value(const ArgDef& def, const json& value, const RecordReaders& readers) {
  // Lifts a typed result into ArgValue, passing an error on unchanged.
  auto wrap = [](auto result) -> Result<ArgValue> {
    if (!result) return fail(result.error());
    return ArgValue{std::move(*result)};
  };
  switch (def.type) {
    case ArgType::Text:
      return wrap(read_text(value));
    case ArgType::Number:
      return wrap(read_number(value));
    case ArgType::Uint32:
      return wrap(read_integer<std::uint32_t>(value, "an unsigned 32-bit integer"));
    case ArgType::Uint64:
      return wrap(read_integer<std::uint64_t>(value, "an unsigned 64-bit integer"));
    case ArgType::Int64:
      return wrap(read_integer<std::int64_t>(value, "a signed 64-bit integer"));
    case ArgType::Bool:
      if (!value.is_boolean()) return fail(invalid_type(value, "a boolean"));
      return ArgValue{value.get<bool>()};
    case ArgType::FourInt32:
      return wrap(read_four_int32(value, def.key));
    case ArgType::OverlayBox:
      // This message carries no "at" part, because argument_error already names the key.
      // read_overlay_box gets the key so that it can name the field, as in "at box.x".
      if (!value.is_object() && !value.is_array()) {
        return fail(invalid_type(value, "a rectangle {x, y, width, height}"));
      }
      return wrap(read_overlay_box(value, def.key));
    case ArgType::OverlayBoxList:
      return wrap(read_overlay_boxes(value, def.key));
    // The record types all end up here; their content is left to the readers.
    default:
      return read_record(def, value, readers);
  }
}

}  // namespace

bool is_record_type(ArgType type) {
  // Depends on the order of the enum: MarkInput and everything numbered after it count as records,
  // so a new type has to be placed on the right side of it.
  return static_cast<std::uint8_t>(type) >= static_cast<std::uint8_t>(ArgType::MarkInput);
}

// For the types answered false, a repeated key inside the value is not an error and the last
// occurrence counts.
bool refuses_repeated_keys(ArgType type) {
  switch (type) {
    case ArgType::OverlayBox:
    case ArgType::OverlayBoxList:
    case ArgType::ProbeInputList:
    case ArgType::DocRequest: return true;
    default: return false;
  }
}

std::string_view arg_type_name(ArgType type) {
  switch (type) {
    case ArgType::Text: return "text";
    case ArgType::Number: return "number";
    case ArgType::Uint32: return "uint32";
    case ArgType::Uint64: return "uint64";
    case ArgType::Int64: return "int64";
    case ArgType::Bool: return "bool";
    case ArgType::FourInt32: return "four int32";
    case ArgType::OverlayBox: return "OverlayBox";
    case ArgType::OverlayBoxList: return "list of OverlayBox";
    case ArgType::MarkInput: return "MarkInput";
    case ArgType::MarkInputList: return "list of MarkInput";
    case ArgType::PointInputList: return "list of PointInput";
    case ArgType::ProbeInputList: return "list of ProbeInput";
    case ArgType::StyleInput: return "StyleInput";
    case ArgType::TextInput: return "TextInput";
    case ArgType::DocRequest: return "DocRequest";
  }
  // Reached only by a number that is none of the listed enum values.
  return "unknown";
}

WireType record_wire_type(ArgType type) {
  // One description serves both the single mark and the list of marks, so the two cannot drift
  // apart.
  static constexpr WireType kMarkType = wire::one_of(shapes::kMarkRecord);
  static constexpr WireType kProbeType = wire::shape(shapes::kClockProbeRecord);
  switch (type) {
    case ArgType::MarkInput: return kMarkType;
    case ArgType::MarkInputList: return wire::list(kMarkType);
    case ArgType::PointInputList: return shapes::kMarkPoints;
    case ArgType::ProbeInputList: return wire::list(kProbeType);
    case ArgType::StyleInput: return wire::shape(shapes::kMarkStyle);
    case ArgType::TextInput: return wire::shape(shapes::kTextRaster);
    case ArgType::DocRequest: return wire::shape(shapes::kDocRequest);
    default: return wire::unknown;
  }
}

// ---- the argument body ----

ArgsBody::ArgsBody(Form form, std::unique_ptr<json> value, std::string refusal, RepeatedKeys repeated)
    : form_(form), json_(std::move(value)), refusal_(std::move(refusal)), repeated_(std::move(repeated)) {}
// Defined here, where json.hpp is included, because destroying a unique_ptr to json needs the
// complete type.
ArgsBody::ArgsBody(ArgsBody&&) noexcept = default;
ArgsBody& ArgsBody::operator=(ArgsBody&&) noexcept = default;
ArgsBody::~ArgsBody() = default;

// Reads the body in one pass and sorts it into a form: Object for a JSON object, OtherJson for any
// other JSON value, Bytes for text that does not parse, Refused for a body over a cap. Only the
// first two hold a parsed value.
ArgsBody ArgsBody::parse(std::string_view text) {
  // The size is taken before trimming, so surrounding blanks count towards the cap.
  if (text.size() > kMaxArgsBodyBytes) {
    return ArgsBody(Form::Refused, nullptr,
                    "the argument body is larger than " + std::to_string(kMaxArgsBodyBytes) + " bytes");
  }
  text = trim_ascii_space(text);
  // An empty body stands for a call without arguments: optional ones decode as absent, and
  // required ones are reported as missing keys.
  if (text.empty()) return ArgsBody(Form::Object, std::make_unique<json>(json::object()), {});

  // Counts scalars and containers but not keys: {"a":[1,2]} makes 4, namely the object, the array
  // and the two numbers.
  std::size_t values = 0;
  // The keys met so far in each open container (none for arrays), and the argument being read: what
  // the parsed value can no longer tell, as it keeps only the last of two equal keys.
  std::vector<std::unordered_set<std::string>> open_keys;
  std::string argument;
  RepeatedKeys repeated;
  auto note_keys = [&](int depth, json::parse_event_t event, const json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
      // Arrays push an empty set too, so that each end event pops the entry of its own container.
      case json::parse_event_t::array_start: open_keys.emplace_back(); break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end: open_keys.pop_back(); break;
      case json::parse_event_t::key: {
        const std::string& key = parsed.get_ref<const std::string&>();
        // `depth` counts the open containers, the object holding this key among them.
        if (depth == 1) {
          // A key of the outermost object names an argument. It is only remembered, so repeated
          // argument names are not recorded.
          argument = key;
        } else if (!open_keys.back().insert(key).second) {
          // Each container has its own key set: {"box":{"x":1,"x":2}} records "x" under "box",
          // while {"list":[{"x":1},{"x":2}]} records nothing. try_emplace keeps the first repeated
          // key found within an argument.
          repeated.try_emplace(argument, key);
        }
        break;
      }
      default: break;
    }
  };
  auto limit = [&values, &note_keys](int depth, json::parse_event_t event, json& parsed) {
    note_keys(depth, event, parsed);
    if (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) {
      // `depth` counts the containers already open around this one.
      if (static_cast<std::size_t>(depth) >= kMaxArgsDepth) {
        throw CapExceeded{"the argument body nests deeper than " + std::to_string(kMaxArgsDepth) + " levels"};
      }
    }
    if (event == json::parse_event_t::value || event == json::parse_event_t::object_start ||
        event == json::parse_event_t::array_start) {
      // Throwing from the callback stops the parser at once, so the rest of an oversized body is
      // not built up in memory.
      if (++values > kMaxArgsValues) {
        throw CapExceeded{"the argument body holds more than " + std::to_string(kMaxArgsValues) + " values"};
      }
    }
    // True keeps the value; false would make the parser drop it from the result.
    return true;
  };
  try {
    auto value = std::make_unique<json>(json::parse(text.begin(), text.end(), limit));
    // In a body that is not an object find() meets no keys, so required arguments are reported as
    // missing.
    Form form = value->is_object() ? Form::Object : Form::OtherJson;
    return ArgsBody(form, std::move(value), {}, std::move(repeated));
  } catch (const CapExceeded& cap) {
    return ArgsBody(Form::Refused, nullptr, cap.reason);
  } catch (const json::exception&) {
    // Covers syntax errors as well as numbers too large for a double; decode_arg reports both as a
    // bytes payload.
    return ArgsBody(Form::Bytes, nullptr, {});
  }
}

const json* ArgsBody::find(std::string_view key) const {
  // json_ is null for the Bytes and Refused forms, so the form is tested before it is used. The
  // pointer returned below stays valid only as long as the parsed value does.
  if (form_ != Form::Object) return nullptr;
  auto it = json_->find(key);
  return it == json_->end() ? nullptr : &*it;
}

std::optional<std::string_view> ArgsBody::repeated_key_within(std::string_view key) const {
  auto found = repeated_.find(key);
  if (found == repeated_.end()) return std::nullopt;
  // The view points into the body's own table and must not outlive it.
  return found->second;
}

// ---- errors ----

std::string argument_error(std::string_view command, std::string_view key, std::string_view detail) {
  // For key "id" of command "open" the text starts "invalid args `id` for command `open`: ",
  // followed by the detail.
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(detail);
  return text;
}

std::string missing_key_detail(std::string_view command, std::string_view key) {
  std::string text = "command ";
  text.append(command).append(" missing required key ").append(key);
  return text;
}

std::string bytes_payload_detail(std::string_view command, std::string_view key) {
  std::string text = "command ";
  text.append(command).append(" expected a value for key ").append(key);
  text.append(" but the IPC call used a bytes payload");
  return text;
}

// ---- decoding ----

Result<StageRect> read_overlay_box(const json& value, std::string_view where) {
  constexpr std::string_view kExpected = "a rectangle {x, y, width, height}";
  StageRect box;
  // Pointers and key names share one order, so index i means the same field in the array form and
  // in the object form. [1,2,3,4] gives x 1, y 2, width 3, height 4.
  double* fields[] = {&box.x, &box.y, &box.width, &box.height};
  constexpr std::string_view kKeys[] = {"x", "y", "width", "height"};
  if (value.is_array()) {
    if (value.size() != 4) return fail(invalid_length(value.size(), "four numbers", where));
    for (std::size_t i = 0; i < 4; ++i) {
      auto v = read_number(value[i], std::string(where) + "[" + std::to_string(i) + "]");
      if (!v) return fail(v.error());
      *fields[i] = *v;
    }
    return box;
  }
  if (!value.is_object()) return fail(invalid_type(value, kExpected, where));
  // Fields are checked in the order x, y, width, height and the first problem is returned. Other
  // keys are ignored, and zero or negative sizes pass.
  for (std::size_t i = 0; i < 4; ++i) {
    auto it = value.find(kKeys[i]);
    if (it == value.end()) return fail("missing field `" + std::string(kKeys[i]) + "`" + at(where));
    auto v = read_number(*it, std::string(where) + "." + std::string(kKeys[i]));
    if (!v) return fail(v.error());
    *fields[i] = *v;
  }
  return box;
}

Result<ArgValue> decode_arg(std::string_view command, const ArgDef& def, const ArgsBody& body,
                            const RecordReaders& readers) {
  auto refuse = [&](std::string_view detail) { return fail(argument_error(command, def.key, detail)); };
  // The form is checked before the key is looked up, so an unusable body fails optional arguments
  // too.
  if (body.form() == ArgsBody::Form::Bytes) return refuse(bytes_payload_detail(command, def.key));
  if (body.form() == ArgsBody::Form::Refused) return refuse(body.refusal());

  const json* value = body.find(def.key);
  if (!value || value->is_null()) {
    // A missing or null list becomes an empty one even when the argument is not marked optional.
    if (def.type == ArgType::OverlayBoxList) return ArgValue{std::vector<StageRect>{}};
    if (def.optional) return ArgValue{std::monostate{}};
    // A required key that is present but null is a type mismatch, reported by the reader below.
    if (!value) return refuse(missing_key_detail(command, def.key));
  }
  // The parsed value no longer shows the duplicate, so the record made during parsing is consulted
  // before the value is read.
  if (refuses_repeated_keys(def.type)) {
    if (auto key = body.repeated_key_within(def.key)) return refuse("repeated key `" + std::string(*key) + "`");
  }
  // The pointer is not null here, but the value may be JSON null: a required text then fails with
  // "invalid type: null, expected a string".
  auto decoded = read_value(def, *value, readers);
  if (!decoded) return refuse(decoded.error());
  return decoded;
}

Result<std::vector<ArgValue>> decode_args(std::string_view command, std::span<const ArgDef> defs,
                                          const ArgsBody& body, const RecordReaders& readers) {
  std::vector<ArgValue> values;
  values.reserve(defs.size());
  // Values keep the order of the definitions, and an absent optional argument still takes its
  // place as monostate, so position i belongs to definition i. The first error ends the walk. With
  // no definitions the body is not examined, whatever its form.
  for (const ArgDef& def : defs) {
    auto value = decode_arg(command, def, body, readers);
    if (!value) return fail(value.error());
    values.push_back(std::move(*value));
  }
  return values;
}

}  // namespace tovenix::core
