#pragma once
// Holding the reader of a record the page sends to the shape declared for its argument type
// (`core::record_wire_type`, core/wire_shapes.h), from which the page's type is generated. A key
// renamed or retyped on either side then fails a test instead of reading as missing, or as a default,
// at run time.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "core/command_args.h"
#include "core/wire_types.h"

namespace tovenix::testing {

using ReadError = std::function<std::optional<std::string>(const nlohmann::json&)>;

template <class T>
std::optional<std::string> error_of(const Result<T>& read) {
  if (read) return std::nullopt;
  return read.error();
}

nlohmann::json full_record(const core::WireShape& shape);

// A value of the field's declared type that every reader accepts: whole numbers, since some fields
// are counts or sizes.
inline nlohmann::json sample_of(const core::WireField& field) {
  using core::WireKind;
  switch (field.type.kind) {
    case WireKind::Number: return 1;
    case WireKind::Text: return field.type.values ? nlohmann::json(field.type.values->values.front()) : nlohmann::json("a");
    case WireKind::Bool: return true;
    case WireKind::List:
      if (field.type.item->kind == WireKind::Shape) return nlohmann::json::array({full_record(*field.type.item->shape)});
      break;
    default: break;
  }
  ADD_FAILURE() << field.key << ": a record field of a type the test does not know";
  return nullptr;
}

// A value of another type than the declared one.
inline nlohmann::json mistyped(const core::WireField& field) {
  return field.type.kind == core::WireKind::Text ? nlohmann::json(1) : nlohmann::json("a");
}

// A record with every declared key, and its kind when the shape is one of a tagged record's kinds.
inline nlohmann::json full_record(const core::WireShape& shape) {
  nlohmann::json record = nlohmann::json::object();
  if (!shape.tag.empty()) record["kind"] = shape.tag;
  for (const core::WireField& field : shape.fields) record[std::string(field.key)] = sample_of(field);
  return record;
}

// The reader reads a record with every declared key; wants each required key and reads the record
// without each optional one; refuses each declared key given a value of another type, naming the
// key; and reads null for each key declared nullable.
inline void expect_reader_holds_to(const core::WireShape& shape, const ReadError& read) {
  SCOPED_TRACE(std::string(shape.name));
  const nlohmann::json full = full_record(shape);
  const std::optional<std::string> whole = read(full);
  ASSERT_FALSE(whole) << *whole;
  for (const core::WireField& field : shape.fields) {
    const std::string key(field.key);
    nlohmann::json without = full;
    without.erase(key);
    const std::optional<std::string> left_out = read(without);
    if (field.optional) {
      EXPECT_FALSE(left_out) << key << " is declared optional, but the reader wants it: " << *left_out;
    } else {
      EXPECT_TRUE(left_out) << key << " is declared required, but the reader reads the record without it";
    }
    nlohmann::json wrong = full;
    wrong[key] = mistyped(field);
    const std::optional<std::string> mistyped_read = read(wrong);
    EXPECT_TRUE(mistyped_read) << key << " is declared, but the reader does not look at it";
    if (mistyped_read) {
      EXPECT_NE(mistyped_read->find(key), std::string::npos) << *mistyped_read;
    }
    if (field.type.nullable) {
      nlohmann::json nulled = full;
      nulled[key] = nullptr;
      const std::optional<std::string> null_read = read(nulled);
      EXPECT_FALSE(null_read) << key << " is declared nullable, but the reader refuses null: " << *null_read;
    }
  }
}

// The same for the reader of a record argument type: its declared shape, or the shape of each item of a
// declared list (the reader is then given a list of one).
inline void expect_reader_holds_to(core::ArgType type, const ReadError& read) {
  const core::WireType declared = core::record_wire_type(type);
  const bool list = declared.kind == core::WireKind::List;
  const core::WireType& record = list ? *declared.item : declared;
  ASSERT_EQ(record.kind, core::WireKind::Shape) << core::arg_type_name(type) << " is not declared as a shape";
  expect_reader_holds_to(*record.shape, [&](const nlohmann::json& value) {
    return read(list ? nlohmann::json::array({value}) : value);
  });
}

}  // namespace tovenix::testing
