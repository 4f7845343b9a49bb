/*
 * Decodes the JSON text of a page command's arguments and checks that each argument comes out as a
 * typed value or as one error string. The text goes through ArgsBody::parse first, then decode_arg
 * picks one key out of the parsed body, guided by an ArgDef and a table of record readers;
 * decode_args does this for a list of definitions. A table of cases fixes the outcome per argument
 * type, and the tests after it cover value types, custom readers, size caps and body forms. The
 * table compares error texts whole, so rewording a decoder message means changing the cases too.
 */
#include "core/command_args.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tovenix::core {
namespace {

// Passing an empty detail leaves just the part in front of it: for key k, "invalid args `k` for
// command `cmd`: ". The command is fixed to "cmd", so this fits only calls that decode under that
// name; the record_begin checks spell their text out.
std::string frame(std::string_view key) { return argument_error("cmd", key, ""); }

// One row of the table. The name becomes the last part of the gtest test name, so it must be
// unique and use only letters, digits and underscores.
struct DecodeCase {
  const char* name;
  ArgDef def;
  std::string body;
  // Empty: the argument decodes; otherwise the detail after the frame.
  std::string error;
};

class DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, DecodesOrRefusesWithTheArgumentError) {
  const DecodeCase& c = GetParam();
  RecordReaders readers;
  // The parsed body is a temporary that is gone after this statement, so the error read below must
  // hold its own text. The reader table stays empty, which leaves record arguments to the
  // decoder's built-in checks.
  auto value = decode_arg("cmd", c.def, ArgsBody::parse(c.body), readers);
  if (c.error.empty()) {
    // The streamed error() is evaluated only when the expectation fails, so a decoded value is
    // never asked for an error.
    EXPECT_TRUE(value) << value.error();
  } else {
    // ASSERT rather than EXPECT, because the next line reads an error that exists only when
    // decoding was refused.
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error(), frame(c.def.key) + c.error);
  }
}

// The third initializer marks an argument optional; left out, the argument is required. So `{}` is
// refused for kText but accepted for kOptBool.
constexpr ArgDef kText{"k", ArgType::Text};
constexpr ArgDef kNumber{"k", ArgType::Number};
constexpr ArgDef kU32{"k", ArgType::Uint32};
constexpr ArgDef kU64{"k", ArgType::Uint64};
constexpr ArgDef kI64{"k", ArgType::Int64};
constexpr ArgDef kBool{"k", ArgType::Bool};
// Same key and type as kBool apart from the flag. Optional excuses a missing or null value only:
// the string "yes" is still refused as a wrong type.
constexpr ArgDef kOptBool{"k", ArgType::Bool, true};
constexpr ArgDef kFour{"physical", ArgType::FourInt32, true};
constexpr ArgDef kBox{"hole", ArgType::OverlayBox};
// Not marked optional, yet the boxes_missing and boxes_null cases expect it to decode: a rectangle
// list may be left out by its type alone.
constexpr ArgDef kBoxes{"chrome", ArgType::OverlayBoxList};
constexpr ArgDef kMark{"mark", ArgType::MarkInput};
constexpr ArgDef kMarks{"marks", ArgType::MarkInputList, true};
// Used for the repeated-key cases. This type and the probe list refuse an object that names a key
// twice, while a mark accepts it.
constexpr ArgDef kDoc{"request", ArgType::DocRequest};
constexpr ArgDef kProbes{"probes", ArgType::ProbeInputList, true};

// A std::string rather than a literal, so that the cases can append it to a literal with +.
const std::string kU32Expected = ", expected an unsigned 32-bit integer";

// The wording depends on how the JSON number was parsed. 4294967296 is an integer one past the
// uint32 range, so it is an invalid value; 10.0 and 1e3 are floating point and so an invalid type,
// even though they are whole. 18446744073709551616 is one past uint64, is parsed as a double and
// is therefore reported as floating point. A fault inside a nested value ends with its place, such
// as `at chrome[0].height`, and list indexes start at 0. The lambda at the end names each test
// after its row.
INSTANTIATE_TEST_SUITE_P(
    PerType, DecodeTable,
    ::testing::Values(
        // Presence, for every type alike.
        DecodeCase{"missing", kText, "{}", "command cmd missing required key k"},
        DecodeCase{"null_required", kText, R"({"k":null})", "invalid type: null, expected a string"},
        DecodeCase{"bytes", kText, "\x89PNG\r\n", "command cmd expected a value for key k but the IPC call used a bytes payload"},
        DecodeCase{"not_an_object", kText, "[1,2]", "command cmd missing required key k"},
        DecodeCase{"optional_missing", kOptBool, "{}", ""},
        DecodeCase{"optional_null", kOptBool, R"({"k":null})", ""},
        DecodeCase{"optional_wrong", kOptBool, R"({"k":"yes"})", "invalid type: string, expected a boolean"},
        // text
        DecodeCase{"text", kText, R"({"k":"héllo 😀"})", ""},
        DecodeCase{"text_number", kText, R"({"k":5})", "invalid type: integer `5`, expected a string"},
        DecodeCase{"text_object", kText, R"({"k":{}})", "invalid type: object, expected a string"},
        // number
        DecodeCase{"number_fraction", kNumber, R"({"k":10.5})", ""},
        DecodeCase{"number_integer", kNumber, R"({"k":-7})", ""},
        DecodeCase{"number_huge_integer", kNumber, R"({"k":18446744073709551616})", ""},
        DecodeCase{"number_bool", kNumber, R"({"k":true})", "invalid type: boolean `true`, expected a number"},
        DecodeCase{"number_string", kNumber, R"({"k":"1"})", "invalid type: string, expected a number"},
        // uint32
        DecodeCase{"u32_zero", kU32, R"({"k":0})", ""},
        DecodeCase{"u32_negative_zero", kU32, R"({"k":-0})", ""},
        DecodeCase{"u32_max", kU32, R"({"k":4294967295})", ""},
        DecodeCase{"u32_over", kU32, R"({"k":4294967296})", "invalid value: integer `4294967296`" + kU32Expected},
        DecodeCase{"u32_negative", kU32, R"({"k":-1})", "invalid value: integer `-1`" + kU32Expected},
        DecodeCase{"u32_fraction", kU32, R"({"k":10.5})", "invalid type: floating point `10.5`" + kU32Expected},
        DecodeCase{"u32_whole_float", kU32, R"({"k":10.0})", "invalid type: floating point `10.0`" + kU32Expected},
        DecodeCase{"u32_exponent", kU32, R"({"k":1e3})", "invalid type: floating point `1000.0`" + kU32Expected},
        // uint64
        DecodeCase{"u64_max", kU64, R"({"k":18446744073709551615})", ""},
        DecodeCase{"u64_over", kU64, R"({"k":18446744073709551616})",
                   "invalid type: floating point `1.8446744073709552e+19`, expected an unsigned 64-bit integer"},
        DecodeCase{"u64_negative", kU64, R"({"k":-3})", "invalid value: integer `-3`, expected an unsigned 64-bit integer"},
        // int64
        DecodeCase{"i64_min", kI64, R"({"k":-9223372036854775808})", ""},
        DecodeCase{"i64_over", kI64, R"({"k":9223372036854775808})",
                   "invalid value: integer `9223372036854775808`, expected a signed 64-bit integer"},
        DecodeCase{"i64_fraction", kI64, R"({"k":10.5})", "invalid type: floating point `10.5`, expected a signed 64-bit integer"},
        // bool
        DecodeCase{"bool", kBool, R"({"k":false})", ""},
        DecodeCase{"bool_number", kBool, R"({"k":1})", "invalid type: integer `1`, expected a boolean"},
        // four int32
        DecodeCase{"four", kFour, R"({"physical":[1920,0,1280,1024]})", ""},
        DecodeCase{"four_null", kFour, R"({"physical":null})", ""},
        DecodeCase{"four_short", kFour, R"({"physical":[1,2,3]})",
                   "invalid length 3, expected an array of four 32-bit integers"},
        DecodeCase{"four_over", kFour, R"({"physical":[1,2,3,2147483648]})",
                   "invalid value: integer `2147483648`, expected a 32-bit integer at physical[3]"},
        DecodeCase{"four_under", kFour, R"({"physical":[-2147483649,2,3,4]})",
                   "invalid value: integer `-2147483649`, expected a 32-bit integer at physical[0]"},
        DecodeCase{"four_fraction", kFour, R"({"physical":[1,2.5,3,4]})",
                   "invalid type: floating point `2.5`, expected a 32-bit integer at physical[1]"},
        DecodeCase{"four_object", kFour, R"({"physical":{}})", "invalid type: object, expected an array of four 32-bit integers"},
        // OverlayBox
        DecodeCase{"box_object", kBox, R"({"hole":{"x":1,"y":2.5,"width":3,"height":4,"extra":"ignored"}})", ""},
        DecodeCase{"box_array", kBox, R"({"hole":[1,2,3,4.5]})", ""},
        DecodeCase{"box_missing_field", kBox, R"({"hole":{"x":1,"y":2,"width":3}})", "missing field `height` at hole"},
        DecodeCase{"box_string_field", kBox, R"({"hole":{"x":"1","y":2,"width":3,"height":4}})",
                   "invalid type: string, expected a number at hole.x"},
        DecodeCase{"box_short_array", kBox, R"({"hole":[1,2]})", "invalid length 2, expected four numbers at hole"},
        DecodeCase{"box_scalar", kBox, R"({"hole":5})", "invalid type: integer `5`, expected a rectangle {x, y, width, height}"},
        // list of OverlayBox
        DecodeCase{"boxes_missing", kBoxes, "{}", ""},
        DecodeCase{"boxes_null", kBoxes, R"({"chrome":null})", ""},
        DecodeCase{"boxes_bad_item", kBoxes, R"({"chrome":[[0,0,1,1],"x"]})",
                   "invalid type: string, expected a rectangle {x, y, width, height} at chrome[1]"},
        DecodeCase{"boxes_bad_field", kBoxes, R"({"chrome":[{"x":0,"y":0,"width":1,"height":null}]})",
                   "invalid type: null, expected a number at chrome[0].height"},
        DecodeCase{"boxes_object", kBoxes, R"({"chrome":{}})", "invalid type: object, expected an array of rectangles"},
        // Records without a registered reader: only their JSON shape is checked.
        DecodeCase{"record_object", kMark, R"({"mark":{"kind":"pen"}})", ""},
        DecodeCase{"record_not_object", kMark, R"({"mark":[]})", "invalid type: array, expected an object"},
        DecodeCase{"record_list_not_array", kMarks, R"({"marks":{}})", "invalid type: object, expected an array"},
        DecodeCase{"record_list_missing", kMarks, "{}", ""},
        // A key given twice, where the record's rules refuse it (the parsed value keeps only the last).
        DecodeCase{"doc_repeated_key", kDoc, R"({"request":{"id":"privacy-policy","from":"settings","id":"x"}})",
                   "repeated key `id`"},
        DecodeCase{"doc_keys_once", kDoc, R"({"request":{"id":"privacy-policy","from":"settings","title":{"a":1}}})", ""},
        DecodeCase{"probes_repeated_key", kProbes,
                   R"({"probes":[{"frontBeforeMs":1,"nativeSec":2},{"nativeSec":2,"frontAfterMs":3,"nativeSec":4}]})",
                   "repeated key `nativeSec`"},
        DecodeCase{"probes_same_key_in_two_objects", kProbes, R"({"probes":[{"nativeSec":2},{"nativeSec":4}]})", ""},
        DecodeCase{"box_repeated_key", kBox, R"({"hole":{"x":1,"y":2,"width":3,"height":4,"x":5}})", "repeated key `x`"},
        DecodeCase{"boxes_repeated_key", kBoxes, R"({"chrome":[{"x":0,"y":0,"width":1,"height":1,"y":2}]})",
                   "repeated key `y`"},
        // Records whose rules say nothing of repeated keys keep the last value, as before.
        DecodeCase{"mark_repeated_key", kMark, R"({"mark":{"kind":"pen","kind":"line"}})", ""},
        // A repeated key elsewhere in the body is not this argument's.
        DecodeCase{"repeat_in_another_argument", kDoc,
                   R"({"other":{"a":1,"a":2},"request":{"id":"privacy-policy","from":"settings"}})", ""}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// std::get throws when the variant holds another alternative, so a 7 decoded as a double would
// fail here although the number is equal. All the arguments are read from one parsed body, each by
// its own key.
TEST(CommandArgs, DecodedValuesKeepTheirTypes) {
  RecordReaders readers;
  auto body = ArgsBody::parse(R"({"n":-2.5,"u":7,"box":[1,2,3,4],"text":"a","four":[-1,0,1,2]})");
  EXPECT_EQ(std::get<double>(*decode_arg("c", {"n", ArgType::Number}, body, readers)), -2.5);
  EXPECT_EQ(std::get<std::uint32_t>(*decode_arg("c", {"u", ArgType::Uint32}, body, readers)), 7u);
  // The array form carries no field names, so position decides: the four numbers must land in
  // StageRect in the order written.
  EXPECT_EQ(std::get<StageRect>(*decode_arg("c", {"box", ArgType::OverlayBox}, body, readers)), (StageRect{1, 2, 3, 4}));
  EXPECT_EQ(std::get<std::string>(*decode_arg("c", {"text", ArgType::Text}, body, readers)), "a");
  EXPECT_EQ(std::get<Int32x4>(*decode_arg("c", {"four", ArgType::FourInt32}, body, readers)), (Int32x4{-1, 0, 1, 2}));
  // An optional argument that is absent yields monostate instead of a default such as 0, so a
  // caller can tell "not given" from a real zero.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(*decode_arg("c", {"gone", ArgType::Number, true}, body, readers)));
}

TEST(CommandArgs, TheFirstFailingArgumentDecidesAndLaterOnesAreNotRead) {
  // The body below gives `a` correctly, gives `b` a number and leaves out the required `c`. Both
  // `b` and `c` would fail, so an error naming `b` shows that definition order decides.
  const ArgDef defs[] = {{"a", ArgType::Number}, {"b", ArgType::Text}, {"c", ArgType::Bool}};
  RecordReaders readers;
  auto decoded = decode_args("cmd", defs, ArgsBody::parse(R"({"a":1,"b":2})"), readers);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), "invalid args `b` for command `cmd`: invalid type: integer `2`, expected a string");
}

TEST(CommandArgs, RecordReadersDecideAndTheirMessageFollowsTheFrame) {
  RecordReaders readers;
  // The table is indexed by the numeric value of the ArgType. The reader receives the value under
  // the argument's key, here the object with `kind`, not the whole body.
  readers[static_cast<std::size_t>(ArgType::MarkInput)] = [](const nlohmann::json& v) -> Result<RecordValue> {
    // The reader returns the bare detail; decode_arg puts the argument and command names in front,
    // as the refused call below shows.
    if (!v.contains("kind")) return fail("missing field `kind`");
    // For a `kind` that is not a string, get throws the JSON library's type error. The reader
    // doesn't catch it, so decode_arg has to turn it into an error result.
    return RecordValue(std::in_place, v.at("kind").get<std::string>());
  };
  const ArgDef def{"mark", ArgType::MarkInput};
  auto read = decode_arg("record_begin", def, ArgsBody::parse(R"({"mark":{"kind":"pen"}})"), readers);
  ASSERT_TRUE(read);
  // Two layers are unwrapped: the variant gives the RecordValue, whose std::any gives the string.
  // any_cast needs the exact type the reader stored and throws for another.
  EXPECT_EQ(std::any_cast<std::string>(std::get<RecordValue>(*read).value), "pen");

  auto refused = decode_arg("record_begin", def, ArgsBody::parse(R"({"mark":{}})"), readers);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "invalid args `mark` for command `record_begin`: missing field `kind`");

  // A reader that reaches for a value of the wrong kind is answered, not thrown through.
  auto mistyped = decode_arg("record_begin", def, ArgsBody::parse(R"({"mark":{"kind":5}})"), readers);
  ASSERT_FALSE(mistyped);
  // Only a fragment is matched, because the rest of the message is worded by the JSON library.
  EXPECT_NE(mistyped.error().find("type must be string"), std::string::npos) << mistyped.error();
}

// The page's type of a record argument is generated from what its type declares; a record type without a
// declaration would reach the page as an unchecked value again.
TEST(CommandArgs, EveryRecordTypeDeclaresWhatThePageSends) {
  // Walks the enum by number, so a type added within kArgTypeCount is checked without touching
  // this test. The values must run from 0 without gaps.
  for (std::size_t i = 0; i < kArgTypeCount; ++i) {
    const auto type = static_cast<ArgType>(i);
    // Checks both directions: a record type must have a declaration, and a type that is not a
    // record must have none.
    EXPECT_EQ(record_wire_type(type).empty(), !is_record_type(type)) << arg_type_name(type);
  }
}

TEST(CommandArgs, BodiesOverTheCapsAreRefusedForEveryKeyedArgument) {
  RecordReaders readers;
  // Optional on purpose: a body over a cap is refused even where the key could have been left out.
  const ArgDef def{"k", ArgType::Text, true};

  // The cap is 64 levels. 64 arrays inside the body's own object make 65, one too many.
  std::string deep = R"({"k":)" + std::string(kMaxArgsDepth, '[') + std::string(kMaxArgsDepth, ']') + "}";
  auto nested = decode_arg("cmd", def, ArgsBody::parse(deep), readers);
  ASSERT_FALSE(nested);
  // The value is also an array where text is expected, so getting the depth message shows that the
  // cap takes precedence over the type error.
  EXPECT_EQ(nested.error(), frame("k") + "the argument body nests deeper than 64 levels");
  // One level less is within the cap (the body's own object is the first level).
  std::string allowed = R"({"k":)" + std::string(kMaxArgsDepth - 1, '[') + std::string(kMaxArgsDepth - 1, ']') + "}";
  // Only the form is checked, since decoding `k` would still fail for being an array and not text.
  EXPECT_EQ(ArgsBody::parse(allowed).form(), ArgsBody::Form::Object);

  std::string many = R"({"k":[)";
  // The loop writes as many zeros as the cap allows and the line after it adds one more, giving
  // 2000001 numbers. The body is over the cap whether or not the containers count as values.
  for (std::size_t i = 0; i < kMaxArgsValues; ++i) many += "0,";
  many += "0]}";
  auto counted = decode_arg("cmd", def, ArgsBody::parse(many), readers);
  ASSERT_FALSE(counted);
  EXPECT_EQ(counted.error(), frame("k") + "the argument body holds more than 2000000 values");

  // One byte over the text cap: 16777216 + 1 = 16777217. Each `a` is a single byte, so characters
  // and bytes agree here.
  std::string text = R"({"k":")" + std::string(kMaxTextArgBytes + 1, 'a') + R"("})";
  auto long_text = decode_arg("cmd", def, ArgsBody::parse(text), readers);
  ASSERT_FALSE(long_text);
  EXPECT_EQ(long_text.error(), frame("k") + "invalid length 16777217, expected a string of at most 16777216 bytes");
}

TEST(CommandArgs, ListsOfRectanglesAreCapped) {
  RecordReaders readers;
  std::string body = R"({"chrome":[)";
  // The <= is what exceeds the cap: i runs from 0 to 4096, which makes 4097 rectangles. The first
  // one gets no leading comma, as JSON allows none there.
  for (std::size_t i = 0; i <= kMaxOverlayBoxes; ++i) body += (i ? ",[0,0,1,1]" : "[0,0,1,1]");
  body += "]}";
  auto decoded = decode_arg("cmd", {"chrome", ArgType::OverlayBoxList}, ArgsBody::parse(body), readers);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), frame("chrome") + "invalid length 4097, expected at most 4096 rectangles");
}

TEST(CommandArgs, BodyForms) {
  // Empty or blank text counts as an object without keys, so a call that sends no arguments is not
  // mistaken for a bytes payload.
  EXPECT_EQ(ArgsBody::parse("").form(), ArgsBody::Form::Object);
  EXPECT_EQ(ArgsBody::parse(" \n ").form(), ArgsBody::Form::Object);
  EXPECT_EQ(ArgsBody::parse(R"({"a":1})").form(), ArgsBody::Form::Object);
  // Valid JSON that is not an object keeps a form of its own. Decoding a key from such a body
  // reports the key as missing, as the not_an_object case shows for `[1,2]`.
  EXPECT_EQ(ArgsBody::parse("null").form(), ArgsBody::Form::OtherJson);
  EXPECT_EQ(ArgsBody::parse("42").form(), ArgsBody::Form::OtherJson);
  // Not JSON: raw bytes, malformed text, numbers beyond the float range, invalid UTF-8, lone surrogates.
  using namespace std::literals;
  // The sv suffix keeps the length of each literal. Without it the first entry would end at its
  // leading zero byte and become empty text, which has the form Object.
  for (std::string_view bytes : {"\x00\x01"sv, "{"sv, "NaN"sv, R"({"a":1e400})"sv, "{\"a\":\"\xff\"}"sv, R"({"a":"\ud800"})"sv}) {
    EXPECT_EQ(ArgsBody::parse(bytes).form(), ArgsBody::Form::Bytes) << bytes;
  }
}

}  // namespace
}  // namespace tovenix::core
