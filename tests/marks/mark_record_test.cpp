// The mark record is declared once (core/wire_shapes.h): the page's types are generated from it, and
// these tests hold the host's reader to it, and feed the reader what the page's conversion gives for
// every kind of mark (tests/fixtures/marks/page_records.json) and for every word of the declared sets
// its option bars offer (tests/fixtures/marks/page_words.json), files the page's own test keeps equal
// to its conversion's output. A key or word renamed on either side fails here instead of at run time.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/command_args.h"
#include "core/wire_shapes.h"
#include "core/wire_types.h"
#include "marks/mark_input.h"
#include "marks/mark_validation.h"
#include "support/record_reader_check.h"

namespace tovenix::marks {
namespace {

using nlohmann::json;
using core::WireField;
using core::WireKind;
using core::WireShape;
using testing::full_record;
using testing::mistyped;

const WireShape* declared_kind(std::string_view kind) {
  for (const WireShape* shape : core::shapes::kMarkRecords) {
    if (shape->tag == kind) return shape;
  }
  return nullptr;
}

TEST(MarkRecord, TheReaderReadsEveryDeclaredKeyWithItsDeclaredPresence) {
  for (const WireShape* shape : core::shapes::kMarkRecords) {
    SCOPED_TRACE(std::string(shape->tag));
    const json full = full_record(*shape);
    const auto read = read_mark_input(full);
    ASSERT_TRUE(read) << read.error();
    for (const WireField& field : shape->fields) {
      const std::string key(field.key);
      json without = full;
      without.erase(key);
      const auto left_out = read_mark_input(without);
      if (field.optional) {
        EXPECT_TRUE(left_out) << key << " is declared optional, but the reader wants it: " << left_out.error();
      } else {
        ASSERT_FALSE(left_out) << key << " is declared required, but the reader reads the record without it";
        EXPECT_EQ(left_out.error(), "missing field `" + key + "`");
      }
      json wrong = full;
      wrong[key] = mistyped(field);
      const auto mistyped_read = read_mark_input(wrong);
      ASSERT_FALSE(mistyped_read) << key << " is declared, but the reader does not look at it";
      EXPECT_NE(mistyped_read.error().find("`" + key + "`"), std::string::npos) << mistyped_read.error();
    }
  }
}

TEST(MarkRecord, TheMarkArgumentsAreDeclaredAsTheMarkRecord) {
  const core::WireType mark = core::record_wire_type(core::ArgType::MarkInput);
  ASSERT_EQ(mark.kind, WireKind::OneOf);
  EXPECT_EQ(mark.variants, &core::shapes::kMarkRecord);
  const core::WireType marks = core::record_wire_type(core::ArgType::MarkInputList);
  ASSERT_EQ(marks.kind, WireKind::List);
  EXPECT_EQ(marks.item->variants, &core::shapes::kMarkRecord);
}

TEST(MarkRecord, ThePointReaderReadsTheDeclaredPoint) {
  testing::expect_reader_holds_to(core::ArgType::PointInputList,
                                  [](const json& value) { return testing::error_of(read_point_inputs(value)); });
}

TEST(MarkRecord, TheReaderKnowsTheDeclaredKindsInTheirOrder) {
  for (std::size_t i = 0; i < core::shapes::kMarkRecords.size(); ++i) {
    const auto read = read_mark_input(full_record(*core::shapes::kMarkRecords[i]));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->index(), i) << core::shapes::kMarkRecords[i]->tag;
  }
  EXPECT_EQ(std::variant_size_v<MarkInput>, core::shapes::kMarkRecords.size());
}

TEST(MarkRecord, WhatThePageConvertsForEveryKindReadsWholeOnTheHost) {
  std::ifstream in(TOVENIX_SOURCE_DIR "/tests/fixtures/marks/page_records.json");
  ASSERT_TRUE(in) << "the page's conversion output is missing";
  const json cases = json::parse(in);
  ASSERT_TRUE(cases.is_object());
  std::set<std::string> kinds_seen;
  for (const auto& [mark, records] : cases.items()) {
    SCOPED_TRACE(mark);
    ASSERT_FALSE(records.empty());
    for (const json& record : records) {
      const auto read = read_mark_input(record);
      ASSERT_TRUE(read) << read.error();
      const std::string kind = record.at("kind").get<std::string>();
      kinds_seen.insert(kind);
      const WireShape* shape = declared_kind(kind);
      ASSERT_NE(shape, nullptr) << kind;
      // A key the declaration does not name would be dropped by the host without a word.
      for (const auto& [key, value] : record.items()) {
        if (key == "kind") continue;
        const bool declared = std::ranges::any_of(shape->fields, [&](const WireField& f) { return f.key == key; });
        EXPECT_TRUE(declared) << "the page sends `" << key << "`, which the host does not read";
      }
    }
  }
  for (const WireShape* shape : core::shapes::kMarkRecords) {
    EXPECT_TRUE(kinds_seen.contains(std::string(shape->tag))) << "no page mark converts to " << shape->tag;
  }
}

json page_fixture(const char* name) {
  std::ifstream in(std::string(TOVENIX_SOURCE_DIR "/tests/fixtures/marks/") + name);
  if (!in) ADD_FAILURE() << name << ", the page's conversion output, is missing";
  return in ? json::parse(in) : json::array();
}

// Every word of every declared set of a mark record, as the page's option bars offer it, reaches the
// host in the declared shape and is drawn: a word the page sends that the host does not know, or one the
// host declares that no option of the page gives, fails here.
TEST(MarkRecord, EveryWordOfTheDeclaredSetsThePageSendsIsDrawnOnTheHost) {
  const json records = page_fixture("page_words.json");
  ASSERT_TRUE(records.is_array());
  // The whole picture is the selection, so no record falls outside it.
  constexpr MarkStage kStage{800, 600, 800, 600, 0, 0, 800, 600};
  std::map<std::pair<std::string, std::string>, std::set<std::string>> sent;  // (kind, key) -> words
  for (const json& record : records) {
    SCOPED_TRACE(record.dump());
    EXPECT_EQ(core::wire_mismatch(record, core::wire::one_of(core::shapes::kMarkRecord)), std::nullopt);
    const auto read = read_mark_input(record);
    ASSERT_TRUE(read) << read.error();
    std::vector<Mark> marks;
    const auto built = build_mark(*read, kStage, marks);
    EXPECT_TRUE(built) << built.error();
    for (const auto& [key, value] : record.items()) {
      if (value.is_string()) sent[{record.at("kind").get<std::string>(), key}].insert(value.get<std::string>());
    }
  }
  for (const WireShape* shape : core::shapes::kMarkRecords) {
    for (const WireField& field : shape->fields) {
      if (!field.type.values) continue;
      const auto& words = sent[{std::string(shape->tag), std::string(field.key)}];
      for (std::string_view word : field.type.values->values) {
        EXPECT_TRUE(words.contains(std::string(word)))
            << "no " << shape->tag << " record the page converts has " << field.key << " \"" << word << "\"";
      }
    }
  }
}

}  // namespace
}  // namespace tovenix::marks
