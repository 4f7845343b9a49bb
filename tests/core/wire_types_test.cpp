/*
 * Checks the two guards around the command interface. wire_mismatch compares JSON text with a
 * declared type and gives nothing if it fits, or else a message led by the path to the offending
 * value. CommandRegistry compares a handler's return type with the declared answer of its command
 * when the handler is added. Small shapes declared here cover nesting, while shapes from the
 * program cover tagged records and word sets.
 */
#include "core/wire_types.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/dispatcher.h"
#include "core/wire_shapes.h"

namespace tovenix::core {
namespace {

using namespace wire;

// The trailing true marks extra as optional: an object without it fits, but if it is present it
// must be a boolean. or_null concerns the value, so note may hold null.
inline constexpr WireField kInnerFields[] = {{"x", number}, {"note", or_null(text)}, {"extra", boolean, true}};
inline constexpr WireShape kInner{"Inner", "A test shape.", kInnerFields};
inline constexpr WireType kInnerType = shape(kInner);
// The list of kInner records gives the checker two levels to descend, which the paths in the
// messages have to reflect.
inline constexpr WireField kOuterFields[] = {{"items", list(kInnerType)}, {"kind", text}};
inline constexpr WireShape kOuter{"Outer", "A test shape holding a list.", kOuterFields};

// An empty mismatch means that the JSON fits the type.
struct Case {
  const char* json;
  WireType type;
  std::optional<std::string> mismatch;
};

TEST(WireTypes, ValuesAreCheckedAgainstTheirDeclaredShape) {
  // Paths grow from the outside in and count from zero: a text in x of the second item gives
  // "items[1].x". Undeclared fields such as "more" are accepted. For a tagged record the kind is
  // settled first, so an unknown or absent kind is reported as such.
  const Case cases[] = {
      {"null", null, std::nullopt},
      {"0", null, "expected null, got 0"},
      {"true", boolean, std::nullopt},
      {"\"true\"", boolean, "expected a boolean, got \"true\""},
      {"2.5", number, std::nullopt},
      {"null", number, "expected a number, got null"},
      {"null", or_null(text), std::nullopt},
      {"[1]", unknown, std::nullopt},
      {"[]", record, "expected an object, got []"},
      {"{\"x\": 1, \"note\": null, \"more\": 3}", kInnerType, std::nullopt},
      {"{\"note\": \"a\"}", kInnerType, "x: missing"},
      {"{\"x\": 1, \"note\": 2}", kInnerType, "note: expected text or null, got 2"},
      {"{\"x\": 1, \"note\": null, \"extra\": 1}", kInnerType, "extra: expected a boolean, got 1"},
      {"{\"kind\": \"k\", \"items\": [{\"x\": 1, \"note\": null}, {\"x\": \"1\", \"note\": null}]}", shape(kOuter),
       "items[1].x: expected a number, got \"1\""},
      {"{\"kind\": \"k\", \"items\": {}}", shape(kOuter), "items: expected a list, got {}"},
      // A tagged record is checked against the variant its kind names.
      {"{\"kind\": \"pen\", \"points\": [], \"color\": \"f00\", \"stroke\": 2, \"highlight\": false, \"line\": \"solid\", "
       "\"blend\": \"multiply\"}",
       one_of(shapes::kMarkRecord), std::nullopt},
      // A text of a declared set of words takes those words only.
      {"{\"kind\": \"pen\", \"points\": [], \"color\": \"f00\", \"stroke\": 2, \"highlight\": false, \"line\": \"solid\", "
       "\"blend\": \"normal\"}",
       one_of(shapes::kMarkRecord), "blend: expected a word of Blend, got \"normal\""},
      {"\"dashdot\"", word_of(shapes::kLineStyles), std::nullopt},
      {"\"dash-dot\"", word_of(shapes::kLineStyles), "expected a word of LineStyle, got \"dash-dot\""},
      {"3", word_of(shapes::kLineStyles), "expected text, got 3"},
      {"{\"kind\": \"pen\", \"points\": [{\"x\": 1}]}", one_of(shapes::kMarkRecord), "points[0].y: missing"},
      {"{\"kind\": \"blob\"}", one_of(shapes::kMarkRecord), "kind: expected a kind of MarkRecord, got \"blob\""},
      {"{}", one_of(shapes::kMarkRecord), "kind: expected a kind of MarkRecord, got nothing"},
      {"[]", one_of(shapes::kMarkRecord), "expected MarkRecord, got []"},
      {"not json", null, "not JSON: not json"},
  };
  for (const Case& c : cases) {
    // Text that is not JSON also comes back as a mismatch, so the last row needs no separate
    // treatment.
    EXPECT_EQ(wire_mismatch(std::string_view(c.json), c.type), c.mismatch) << c.json;
  }
}

// A handler returning a bare status answers null, so it may serve only a command declared to answer null.
TEST(WireTypes, AHandlerThatAnswersOnlyNullServesOnlyACommandDeclaredSo) {
  CommandRegistry registry;
  EXPECT_TRUE(registry.add("doc_back", [](CommandContext&) -> Status { return {}; }));
  Status refused = registry.add("capture_generation", [](CommandContext&) -> Status { return {}; });
  // The error is read below, so the test must stop here if the handler was accepted. The message
  // has to name the command, which tells a maintainer which registration to correct.
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("capture_generation"), std::string::npos) << refused.error();
  // This handler returns a Reply, which can carry a value, so it may serve a command that answers
  // a number.
  EXPECT_TRUE(registry.add("close_all_count", [](CommandContext&) { return Reply::json("3"); }));
}

}  // namespace
}  // namespace tovenix::core
