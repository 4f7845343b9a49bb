#pragma once
// The shapes of the JSON values the host sends to its pages (a command's reply and an event's payload)
// and of the records the pages send it as command arguments. The command and event tables name one for
// each, the page's types are generated from them (tools/page_contract.cpp), `wire_mismatch` checks a
// value the host sent against its declared shape, and each record's reader is held to its declaration
// by its tests, so neither side can drift from the declaration unnoticed.
//
// A shape is declared once, at namespace scope, as constant data:
//
//   inline constexpr WireField kNoticeFields[] = {{"kind", wire::text}, {"message", wire::text}};
//   inline constexpr WireShape kNotice{"NoticeUpdate", "The notice window's content.", kNoticeFields};
//   ... wire::shape(kNotice) ...

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace tovenix::core {

enum class WireKind : std::uint8_t {
  Null,
  Bool,
  Number,
  Text,
  Unknown,  // any JSON value; the page checks what it reads
  Record,   // any JSON object
  List,     // array of `item`
  Shape,    // object with the fields of `shape`
  OneOf,    // object of one of the shapes of `variants`, told apart by its "kind" key
  Bytes,    // raw bytes, not JSON (an ArrayBuffer on the page)
};

struct WireShape;
struct WireUnion;
struct WireValueSet;

struct WireType {
  WireKind kind = WireKind::Unknown;
  const WireShape* shape = nullptr;  // Shape
  const WireType* item = nullptr;    // List
  bool nullable = false;             // null is also accepted
  const WireUnion* variants = nullptr;  // OneOf
  const WireValueSet* values = nullptr;  // Text: one of these words, when set

  // A type that says nothing of the value (unknown) is empty.
  constexpr bool empty() const { return kind == WireKind::Unknown; }
};

struct WireField {
  std::string_view key;
  WireType type;
  bool optional = false;  // may be left out
};

// A named object shape. The page gets an interface of this name.
struct WireShape {
  std::string_view name;
  std::string_view doc;
  std::span<const WireField> fields;
  bool open = false;  // carries further keys the page reads as unknown values
  // One variant of a record tagged by its "kind" key: the value that key carries ("shape"), which the
  // page's interface declares as a literal. Empty for an untagged shape.
  std::string_view tag = {};
};

// A record that is one of several tagged shapes (each with its `tag`). The page gets a union type of
// this name.
struct WireUnion {
  std::string_view name;
  std::string_view doc;
  std::span<const WireShape* const> variants;
};

// The fixed words a text field takes (a mark's line styles, say). The page gets a union of their literals
// by this name and the list of them; the host reads its words from the same list, so a word renamed
// here changes both, and one renamed on either side alone stops that side compiling.
struct WireValueSet {
  std::string_view name;
  std::string_view doc;
  std::span<const std::string_view> values;

  constexpr bool contains(std::string_view word) const {
    for (std::string_view value : values) {
      if (value == word) return true;
    }
    return false;
  }
};

namespace wire {
inline constexpr WireType null{WireKind::Null};
inline constexpr WireType boolean{WireKind::Bool};
inline constexpr WireType number{WireKind::Number};
inline constexpr WireType text{WireKind::Text};
inline constexpr WireType unknown{WireKind::Unknown};
inline constexpr WireType record{WireKind::Record};
inline constexpr WireType bytes{WireKind::Bytes};

constexpr WireType shape(const WireShape& of) { return {WireKind::Shape, &of, nullptr, false, nullptr, nullptr}; }
constexpr WireType list(const WireType& item) { return {WireKind::List, nullptr, &item, false, nullptr, nullptr}; }
constexpr WireType one_of(const WireUnion& of) { return {WireKind::OneOf, nullptr, nullptr, false, &of, nullptr}; }
constexpr WireType word_of(const WireValueSet& of) { return {WireKind::Text, nullptr, nullptr, false, nullptr, &of}; }
constexpr WireType or_null(WireType type) {
  type.nullable = true;
  return type;
}
}  // namespace wire

// Why `value` is not of `type` ("kind: expected text, got 3"), or none when it is. Objects may carry
// keys their shape does not name; the page ignores them.
std::optional<std::string> wire_mismatch(const nlohmann::json& value, const WireType& type);

// The same for a reply or payload as JSON text; text that does not parse is a mismatch.
std::optional<std::string> wire_mismatch(std::string_view json_text, const WireType& type);

}  // namespace tovenix::core
