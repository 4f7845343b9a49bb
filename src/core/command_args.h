#pragma once
// Decoding the named arguments of a page command. The page sends one JSON object whose keys are the
// argument names; each command's table entry (command_table.h) lists the keys it reads, their types and
// whether they may be left out. Decoding walks that list in order and stops at the first argument that
// does not decode, with the argument error every command shares:
//
//   invalid args `<key>` for command `<command>`: <detail>
//
// Nothing here trusts the body: its size, nesting and number of values are capped before it is held in
// memory, every number is range-checked without undefined behaviour, and texts and lists have caps.

#include <any>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/geometry.h"
#include "base/result.h"
#include "core/wire_types.h"

namespace tovenix::core {

// The argument types the command table names.
enum class ArgType : std::uint8_t {
  Text,            // string
  Number,          // any JSON number, as a 64-bit float
  Uint32,          // integer 0 ..= 2^32 - 1
  Uint64,          // integer 0 ..= 2^64 - 1
  Int64,           // integer within the signed 64-bit range
  Bool,            // true or false
  FourInt32,       // array of exactly four integers within the signed 32-bit range
  OverlayBox,      // {x, y, width, height} of numbers, or an array of four numbers; a StageRect
  OverlayBoxList,  // array of OverlayBox; missing or null gives an empty list
  // Records read by the subsystem that owns them; the dispatcher checks the JSON shape and hands the
  // value to the reader registered for the type. What the page sends for each is declared once
  // (`record_wire_type`).
  MarkInput,       // object
  MarkInputList,   // array
  PointInputList,  // array
  ProbeInputList,  // array
  StyleInput,      // object
  TextInput,       // object, or an array of its values in order
  DocRequest,      // object
};
inline constexpr std::size_t kArgTypeCount = 16;

bool is_record_type(ArgType type);
// Whether a value of the type is refused when one of its objects names a key twice (a document request,
// clock probes and rectangles are); other records keep the last value, as JSON readers commonly do.
bool refuses_repeated_keys(ArgType type);
// The table's word for the type ("text", "uint64", "list of MarkInput"), for messages.
std::string_view arg_type_name(ArgType type);
// The shape of what the page sends for a record type (core/wire_shapes.h), as the type's reader reads
// it; the page's argument types are generated from it. Unknown for a type that is not a record.
WireType record_wire_type(ArgType type);

// One argument of a command: its key, its type, and whether it may be missing or null (the handler then
// gets none). OverlayBoxList ignores `optional`: missing or null always gives an empty list.
struct ArgDef {
  std::string_view key;
  ArgType type = ArgType::Text;
  bool optional = false;
};

// x, y, width, height in physical pixels.
using Int32x4 = std::array<std::int32_t, 4>;

// Caps on what one call may carry. The largest legitimate bodies are mark lists with page-drawn text
// rasters over a stitched long capture (a few hundred megabytes of base64); the value and depth caps
// stop bodies that are small on the wire but expensive in memory ("[0,0,0,...]", deep nesting).
inline constexpr std::size_t kMaxArgsBodyBytes = std::size_t{1} << 30;  // 1 GiB
inline constexpr std::size_t kMaxArgsDepth = 64;                        // page records nest 4 deep
inline constexpr std::size_t kMaxArgsValues = 2'000'000;                // every JSON value counted
inline constexpr std::size_t kMaxTextArgBytes = std::size_t{16} << 20;  // one text argument, 16 MiB
inline constexpr std::size_t kMaxOverlayBoxes = 4096;                   // one rectangle list

// The argument body of one call, parsed once.
class ArgsBody {
 public:
  enum class Form {
    Object,     // a JSON object: keys are looked up in it
    OtherJson,  // JSON that is not an object: every key counts as missing
    Bytes,      // not JSON at all (the call carried raw bytes)
    Refused,    // over a cap; `refusal()` says which
  };

  // An empty (or all-blank) text is the page sending no arguments, read as an empty object.
  static ArgsBody parse(std::string_view text);

  ArgsBody(ArgsBody&&) noexcept;
  ArgsBody& operator=(ArgsBody&&) noexcept;
  ~ArgsBody();

  Form form() const { return form_; }
  const std::string& refusal() const { return refusal_; }
  // The member `key` of an object body; null when the body is not an object or has no such key.
  const nlohmann::json* find(std::string_view key) const;
  // The first key given twice in one object inside the value of argument `key` (the reader keeps only
  // the last of the two); none when every object there names each key once.
  std::optional<std::string_view> repeated_key_within(std::string_view key) const;

 private:
  using RepeatedKeys = std::map<std::string, std::string, std::less<>>;
  ArgsBody(Form form, std::unique_ptr<nlohmann::json> json, std::string refusal, RepeatedKeys repeated = {});

  Form form_;
  std::unique_ptr<nlohmann::json> json_;
  std::string refusal_;
  RepeatedKeys repeated_;  // argument key -> the first repeated key inside its value
};

// What an owner's reader made of a record argument; empty when no reader is registered for the type.
// It is built only on purpose (std::in_place), so that neither ArgValue nor a Result of it can be
// built from just any value, as a bare std::any could.
struct RecordValue {
  RecordValue() = default;
  RecordValue(std::in_place_t, std::any held) : value(std::move(held)) {}
  std::any value;
};

// A decoded argument: none (std::monostate) for a missing optional one, the value of its type
// otherwise, and the reader's record for a record type.
using ArgValue = std::variant<std::monostate, std::string, double, std::uint32_t, std::uint64_t, std::int64_t,
                              bool, Int32x4, StageRect, std::vector<StageRect>, RecordValue>;

// The owner's reader of one record type; its error text is the detail of the argument error.
using RecordReader = std::function<Result<RecordValue>(const nlohmann::json&)>;
using RecordReaders = std::array<RecordReader, kArgTypeCount>;

// "invalid args `<key>` for command `<command>`: " followed by `detail`.
std::string argument_error(std::string_view command, std::string_view key, std::string_view detail);
// The details of the two fixed failures.
std::string missing_key_detail(std::string_view command, std::string_view key);
std::string bytes_payload_detail(std::string_view command, std::string_view key);

// Decodes one argument; the error is the complete argument error.
Result<ArgValue> decode_arg(std::string_view command, const ArgDef& def, const ArgsBody& body,
                            const RecordReaders& readers);

// Decodes the arguments in table order; the first one that fails decides the error.
Result<std::vector<ArgValue>> decode_args(std::string_view command, std::span<const ArgDef> defs,
                                          const ArgsBody& body, const RecordReaders& readers);

// Reads one OverlayBox from a JSON value; the error is the detail, naming `where` (the key and the
// position inside it) when the value is nested.
Result<StageRect> read_overlay_box(const nlohmann::json& value, std::string_view where);

}  // namespace tovenix::core
