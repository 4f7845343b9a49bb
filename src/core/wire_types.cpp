/*
 * Checks a JSON value against a declared type and answers with a text for the first mismatch
 * found, or none when the value fits. mismatch_at is the recursive core: simple kinds are settled
 * on the spot, while lists and objects go one level deeper with a longer path. Objects pass
 * through shape_mismatch, which calls back into mismatch_at for each field, and a tagged union
 * first picks its shape with variant_of. JSON text is parsed first and then takes the same route.
 */
#include "core/wire_types.h"

#include <nlohmann/json.hpp>

namespace tovenix::core {
namespace {

// Words that read well after "expected"; for Shape and OneOf, expected() puts the declared name in
// their place.
std::string_view kind_name(WireKind kind) {
  switch (kind) {
    case WireKind::Null: return "null";
    case WireKind::Bool: return "a boolean";
    case WireKind::Number: return "a number";
    case WireKind::Text: return "text";
    case WireKind::Unknown: return "a value";
    case WireKind::Record: return "an object";
    case WireKind::List: return "a list";
    case WireKind::Shape:
    case WireKind::OneOf: return "an object";
    case WireKind::Bytes: return "bytes";
  }
  return "a value";
}

// Where in the value a mismatch is, read from the outside in ("levels[2].x: "); nothing at the top.
std::string where(std::string_view path) {
  // Field steps put a dot before the key, so a path starts with one: ".levels[2].x" loses it here.
  // A list at the top gives "[0]", which has none to drop.
  if (path.empty()) return {};
  return std::string(path.substr(path.starts_with('.') ? 1 : 0)) + ": ";
}

// Builds a message in every case; the optional return type lets callers pair it with nullopt in
// one conditional. The replace handler keeps dump from throwing on text that is not valid UTF-8.
std::optional<std::string> expected(std::string_view path, const WireType& type, const nlohmann::json& value) {
  std::string text = where(path);
  std::string_view name = kind_name(type.kind);
  // A Shape type must carry its shape pointer, and a OneOf its variants, as both are followed
  // unchecked.
  if (type.kind == WireKind::Shape) name = type.shape->name;
  if (type.kind == WireKind::OneOf) name = type.variants->name;
  text.append("expected ").append(name);
  if (type.nullable) text.append(" or null");
  return text.append(", got ").append(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Declared early because shape_mismatch and mismatch_at call each other.
std::optional<std::string> mismatch_at(const std::string& path, const nlohmann::json& value, const WireType& type);

// The fields of an object of `shape`; a tagged shape also wants its "kind".
std::optional<std::string> shape_mismatch(const std::string& path, const nlohmann::json& value, const WireShape& shape) {
  if (!shape.tag.empty()) {
    auto kind = value.find("kind");
    if (kind == value.end()) return where(path + ".kind") + "missing";
    // The string test must come first: get_ref throws on a value of another type.
    if (!kind->is_string() || kind->get_ref<const std::string&>() != shape.tag) {
      return where(path + ".kind") + "expected \"" + std::string(shape.tag) + "\", got " + kind->dump();
    }
  }
  for (const WireField& field : shape.fields) {
    const std::string at = path + "." + std::string(field.key);
    auto found = value.find(field.key);
    if (found == value.end()) {
      // Optional excuses only a missing key. A key that is present with null is still checked, and
      // passes only if its type accepts null.
      if (field.optional) continue;
      return where(at) + "missing";
    }
    if (auto mismatch = mismatch_at(at, *found, field.type)) return mismatch;
  }
  return std::nullopt;
}

// The variant whose tag the object's "kind" names; none when it names none of them.
const WireShape* variant_of(const nlohmann::json& value, const WireUnion& of) {
  auto kind = value.find("kind");
  // A missing "kind" and one that is not a string both give nullptr; the caller looks again to
  // word the message.
  if (kind == value.end() || !kind->is_string()) return nullptr;
  for (const WireShape* variant : of.variants) {
    if (variant->tag == kind->get_ref<const std::string&>()) return variant;
  }
  return nullptr;
}

std::optional<std::string> mismatch_at(const std::string& path, const nlohmann::json& value, const WireType& type) {
  // Null is settled before the switch, so nullable works the same for each kind, Bytes and List
  // included.
  if (value.is_null() && (type.nullable || type.kind == WireKind::Null || type.kind == WireKind::Unknown)) {
    return std::nullopt;
  }
  switch (type.kind) {
    case WireKind::Unknown: return std::nullopt;
    // A null value has already returned above, so whatever arrives here is a mismatch.
    case WireKind::Null: return expected(path, type, value);
    case WireKind::Bool: return value.is_boolean() ? std::nullopt : expected(path, type, value);
    case WireKind::Number: return value.is_number() ? std::nullopt : expected(path, type, value);
    case WireKind::Text:
      if (!value.is_string()) return expected(path, type, value);
      if (type.values && !type.values->contains(value.get_ref<const std::string&>())) {
        return where(path) + "expected a word of " + std::string(type.values->name) + ", got " + value.dump();
      }
      return std::nullopt;
    case WireKind::Record: return value.is_object() ? std::nullopt : expected(path, type, value);
    // No JSON value counts as bytes, so only a null for a nullable type gets past, through the
    // test at the top.
    case WireKind::Bytes: return expected(path, type, value);
    case WireKind::Shape:
      if (!value.is_object()) return expected(path, type, value);
      return shape_mismatch(path, value, *type.shape);
    case WireKind::OneOf: {
      if (!value.is_object()) return expected(path, type, value);
      const WireShape* variant = variant_of(value, *type.variants);
      if (!variant) {
        auto kind = value.find("kind");
        return where(path + ".kind") + "expected a kind of " + std::string(type.variants->name) + ", got " +
               (kind == value.end() ? std::string("nothing") : kind->dump());
      }
      return shape_mismatch(path, value, *variant);
    }
    case WireKind::List:
      if (!value.is_array()) return expected(path, type, value);
      for (std::size_t i = 0; i < value.size(); ++i) {
        // Element 2 of ".levels" is checked as ".levels[2]". The first bad element ends the walk,
        // and an empty list fits.
        if (auto mismatch = mismatch_at(path + "[" + std::to_string(i) + "]", value[i], *type.item)) return mismatch;
      }
      return std::nullopt;
  }
  return expected(path, type, value);
}

}  // namespace

std::optional<std::string> wire_mismatch(const nlohmann::json& value, const WireType& type) {
  return mismatch_at("", value, type);
}

std::optional<std::string> wire_mismatch(std::string_view json_text, const WireType& type) {
  // With exceptions turned off, a parse failure comes back as a discarded value instead of a
  // throw.
  const nlohmann::json value = nlohmann::json::parse(json_text, nullptr, false);
  if (value.is_discarded()) return "not JSON: " + std::string(json_text.substr(0, 80));
  return wire_mismatch(value, type);
}

}  // namespace tovenix::core
