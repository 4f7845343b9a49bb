/*
 * Feeds hand-built JSON to the readers that turn the page's records into typed mark inputs, and
 * checks the values that come out and the wording of refusals. Several tests start from a record
 * that reads whole, change a copy of it and read it again, so a refusal can be traced to that
 * change. Single records come first, then lists of marks and points, then the size caps. The last
 * tests cover the wrappers that pick a named argument out of a command's arguments and put the
 * command's name in front of the problem.
 */
#include "marks/mark_input.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tovenix::marks {
namespace {

using nlohmann::json;

json shape_record() {
  return json{{"kind", "shape"}, {"x", 1},          {"y", 2},          {"width", 30},
              {"height", 40},    {"color", "ff0000"}, {"stroke", 4},   {"shape", "rect"},
              {"line", "solid"}, {"radius", 0},       {"fill", "none"}, {"rotation", 0},
              {"marker", false}};
}

json step_record() {
  return json{{"kind", "step"},   {"x", 10},          {"y", 20},    {"n", 3},      {"color", "ffcc00"},
              {"face", "fill"},   {"series", "decimal"}, {"size", 28}, {"arrow", false}, {"guide", 0}};
}

TEST(ReadMarkInput, FillsDefaultsOnlyForAbsentFields) {
  auto text = read_mark_input(json{{"kind", "text"}, {"x", 5}, {"y", 6}, {"pixelWidth", 1}, {"pixelHeight", 1},
                                   {"pixels", "AAAAAA=="}});
  // The streamed error is evaluated only when the assertion fails, so error() is not called on a
  // result that holds a value.
  ASSERT_TRUE(text) << text.error();
  const auto& t = std::get<TextInput>(*text);
  EXPECT_EQ(t.shadow_pixels, "");
  EXPECT_EQ(t.shadow_x, 0);
  EXPECT_EQ(t.shadow_y, 0);
  EXPECT_EQ(t.x, 5.0);  // an integer reads as a double

  auto erase = read_mark_input(
      json{{"kind", "erase"}, {"shape", "rect"}, {"x", 0}, {"y", 0}, {"width", 5}, {"height", 5}, {"size", 1}});
  ASSERT_TRUE(erase) << erase.error();
  EXPECT_TRUE(std::get<EraseInput>(*erase).points.empty());
  EXPECT_FALSE(std::get<EraseInput>(*erase).original);

  auto cover = read_mark_input(json{{"kind", "cover"}, {"x", 0}, {"y", 0}, {"width", 5}, {"height", 5},
                                    {"mode", "blur"}, {"amount", 8}, {"color", "1c1c1e"}});
  ASSERT_TRUE(cover) << cover.error();
  EXPECT_EQ(std::get<CoverInput>(*cover).shape, "");
  // The reader leaves an absent grain at 0; build_mark is what later turns it into 12 before
  // scaling.
  EXPECT_EQ(std::get<CoverInput>(*cover).grain, 0);

  auto step = read_mark_input(step_record());
  ASSERT_TRUE(step) << step.error();
  const auto& s = std::get<StepInput>(*step);
  EXPECT_EQ(s.note_w, 0u);
  EXPECT_EQ(s.note_h, 0u);
  EXPECT_EQ(s.note_x, 0);
  EXPECT_TRUE(s.note_pixels.empty());
}

TEST(ReadMarkInput, IgnoresTheExtraKeysOfThePagesOwnObjects) {
  json record = shape_record();
  record["id"] = 17;
  record["selected"] = true;
  record["handles"] = json::array({1, 2});
  auto shape = read_mark_input(record);
  ASSERT_TRUE(shape) << shape.error();
  EXPECT_EQ(std::get<ShapeInput>(*shape).color, "ff0000");
  EXPECT_EQ(std::get<ShapeInput>(*shape).height, 40);
}

TEST(ReadMarkInput, RefusesNullUnknownKindsAndMissingFields) {
  struct Case {
    const char* name;
    json record;
    const char* problem_contains;
  };
  // shadowPixels may be left out, but a null that is present counts as a value of the wrong type.
  json null_shadow{{"kind", "text"}, {"x", 0},           {"y", 0},
                   {"pixelWidth", 1}, {"pixelHeight", 1}, {"pixels", ""}, {"shadowPixels", nullptr}};
  json no_kind = shape_record();
  no_kind.erase("kind");
  json two_missing = shape_record();
  two_missing.erase("stroke");
  two_missing.erase("width");
  // `x` is absent and `marker` is mistyped, yet the error must name `marker`: the reader has to
  // look at the values that are present before it reports an absent field.
  json missing_and_mistyped = shape_record();
  missing_and_mistyped.erase("x");
  missing_and_mistyped["marker"] = "yes";
  const Case cases[] = {
      {"null never takes the default", null_shadow, "shadowPixels"},
      {"kind is case-sensitive", json{{"kind", "Shape"}}, "`shape`, `pen`, `line`, `erase`, `step`, `text`, `cover`"},
      {"kind must be present", no_kind, "missing field `kind`"},
      {"kind must be text", json{{"kind", 1}}, "kind"},
      {"the first absent field in declaration order", two_missing, "missing field `width`"},
      {"a mistyped value wins over an absent one", missing_and_mistyped, "marker"},
      {"a record is an object", json::array({"shape"}), "object"},
  };
  for (const auto& c : cases) {
    auto read = read_mark_input(c.record);
    ASSERT_FALSE(read) << c.name;
    EXPECT_NE(read.error().find(c.problem_contains), std::string::npos) << c.name << ": " << read.error();
  }
}

// Whole numbers are judged by how they are stored, not by their value: 3.0 and 1e3 are refused
// because the parser keeps them as floating-point numbers. The range is that of 32 bits, so
// 4294967295 passes and 4294967296 is refused instead of wrapping to 0.
TEST(ReadMarkInput, ReadsUnsignedIntegersStrictly) {
  struct Case {
    json n;
    bool ok;
  };
  const Case cases[] = {{3, true},
                        {0, true},
                        {4294967295u, true},
                        {json::parse("3.5"), false},
                        {json::parse("3.0"), false},
                        {json::parse("1e3"), false},
                        {-1, false},
                        {4294967296ull, false},
                        {"3", false}};
  for (const auto& c : cases) {
    json record = step_record();
    record["n"] = c.n;
    auto read = read_mark_input(record);
    EXPECT_EQ(read.has_value(), c.ok) << c.n.dump();
    if (read && c.ok) {
      EXPECT_EQ(std::get<StepInput>(*read).n, c.n.get<std::uint64_t>());
    }
  }
}

TEST(ReadMarkInputs, IsAllOrNothing) {
  auto empty = read_mark_inputs(json::array());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  EXPECT_FALSE(read_mark_inputs(json::object()));
  // The first two records read whole, so the failure comes from the third, which the error names
  // by its zero-based index. The two good marks are not handed back.
  json list = json::array({shape_record(), shape_record(), json{{"kind", "pen"}}});
  auto read = read_mark_inputs(list);
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().find("mark 2"), std::string::npos) << read.error();
}

TEST(ReadPointInputs, NeedsObjectsWithBothCoordinates) {
  // `pressure` is an extra key and is passed over; the integer 1 and the fraction 2.5 both read as
  // doubles.
  auto ok = read_point_inputs(json::parse(R"([{"x": 1, "y": 2.5, "pressure": 1}])"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->at(0), (PointInput{1, 2.5}));
  auto no_y = read_point_inputs(json::parse(R"([{"x": 1}])"));
  ASSERT_FALSE(no_y);
  EXPECT_NE(no_y.error().find("`y`"), std::string::npos);
  EXPECT_FALSE(read_point_inputs(json::parse("[3]")));
  EXPECT_FALSE(read_point_inputs(json::parse(R"([{"x": null, "y": 1}])")));
}

TEST(ReadCaps, RefuseOversizedListsBeforeReadingThem) {
  json points = json::array();
  // The `<=` makes the list one longer than the cap, the shortest that must be refused. The points
  // are well formed, so only their number can be the cause.
  for (std::size_t i = 0; i <= kMaxPointInputs; ++i) points.push_back({{"x", 0}, {"y", 0}});
  auto too_many_points = read_point_inputs(points);
  ASSERT_FALSE(too_many_points);
  EXPECT_NE(too_many_points.error().find("too many points"), std::string::npos);

  json pen{{"kind", "pen"}, {"points", points}, {"color", "000000"}, {"stroke", 2},
           {"highlight", false}, {"line", "solid"}, {"blend", "translucent"}};
  EXPECT_FALSE(read_mark_input(pen));

  json marks = json::array();
  // A null is no mark, so reading an entry would give a different error; getting the count error
  // shows that the length is checked first.
  for (std::size_t i = 0; i <= kMaxMarkInputs; ++i) marks.push_back(nullptr);
  auto too_many_marks = read_mark_inputs(marks);
  ASSERT_FALSE(too_many_marks);
  EXPECT_NE(too_many_marks.error().find("too many marks"), std::string::npos);
}

TEST(ReadCaps, RefuseARasterTextLongerThanTheLargestRaster) {
  json record{{"kind", "text"}, {"x", 0}, {"y", 0}, {"pixelWidth", 1}, {"pixelHeight", 1}};
  // Four characters are one whole base64 group, so the text is too long without being cut off in
  // the middle of a group.
  record["pixels"] = std::string(kMaxRasterTextBytes + 4, 'A');  // moved in, not copied
  auto read = read_mark_input(record);
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().find("`pixels`"), std::string::npos);
}

TEST(InvokeArgs, WrapProblemsAsTheCommandsInvalidArgumentError) {
  auto absent = invoke_arg_mark_input("record_begin", "mark", json::object());
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error(),
            "invalid args `mark` for command `record_begin`: command record_begin missing required key mark");

  auto bad = invoke_arg_mark_input("record_begin", "mark", json{{"mark", {{"kind", "blob"}}}});
  ASSERT_FALSE(bad);
  // rfind with position 0 can match only at the start, so this is a prefix test; whatever follows
  // the unknown kind is left open.
  EXPECT_EQ(bad.error().rfind("invalid args `mark` for command `record_begin`: unknown kind `blob`", 0), 0u)
      << bad.error();

  auto good = invoke_arg_mark_input("record_begin", "mark", json{{"mark", shape_record()}});
  ASSERT_TRUE(good);
  EXPECT_TRUE(std::holds_alternative<ShapeInput>(*good));
}

TEST(InvokeArgs, TreatAbsentAndNullPointsAsNone) {
  // An argument value that is an array has no named keys, so it reads like an object without
  // `samples`.
  for (const json& args : {json::object(), json{{"samples", nullptr}}, json::array()}) {
    auto none = invoke_arg_points("record_begin", "samples", args);
    ASSERT_TRUE(none) << args.dump();
    EXPECT_FALSE(none->has_value()) << args.dump();
  }
  // A list that is present but empty stays distinct from no list: the result holds an optional,
  // and the optional holds an empty vector.
  auto empty = invoke_arg_points("record_begin", "samples", json{{"samples", json::array()}});
  ASSERT_TRUE(empty && empty->has_value());
  EXPECT_TRUE((*empty)->empty());
  auto bad = invoke_arg_points("record_grow", "samples", json{{"samples", 5}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().rfind("invalid args `samples` for command `record_grow`: ", 0), 0u);
}

}  // namespace
}  // namespace tovenix::marks
