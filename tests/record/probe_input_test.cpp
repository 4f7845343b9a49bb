/*
 * Feeds parsed JSON to the probe reader and checks both outcomes: the exact list of probes it
 * returns, or a refusal. The first test holds the reader to the declared record type; the other
 * two use hand-written tables of accepted and refused inputs.
 */
#include "record/probe_input.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/record_reader_check.h"

namespace tovenix::record {
namespace {

// The page's probes are typed from the declared record (core/wire_shapes.h); the reader reads just that.
TEST(ReadProbeInput, ReadsTheDeclaredProbeRecord) {
  testing::expect_reader_holds_to(core::ArgType::ProbeInputList,
                                  [](const nlohmann::json& value) { return testing::error_of(read_probe_input(value)); });
}

TEST(ReadProbeInput, ReadsObjectsAndShortArrays) {
  struct Case {
    const char* json;
    std::vector<ProbeInput> expected;
  };
  // Absent fields and missing trailing numbers read as 0, so [4] gives {4, 0, 0}. The largest
  // unsigned 64-bit integer has no exact double; it and the expected literal both round to 2^64,
  // so they compare equal.
  const Case cases[] = {
      {R"([])", {}},
      {R"([{"frontBeforeMs": 10, "frontAfterMs": 12.5, "nativeSec": 3}])", {{10, 12.5, 3}}},
      {R"([{"nativeSec": 3, "other": "ignored"}])", {{0, 0, 3}}},
      {R"([[1, 2, 3], [4], []])", {{1, 2, 3}, {4, 0, 0}, {0, 0, 0}}},
      {R"([[-1.5e3, 2e-3, 18446744073709551615]])", {{-1500, 0.002, 18446744073709551615.0}}},
  };
  for (const Case& c : cases) {
    auto probes = read_probe_input(nlohmann::json::parse(c.json));
    ASSERT_TRUE(probes) << c.json << ": " << probes.error();
    EXPECT_EQ(*probes, c.expected) << c.json;
  }
}

TEST(ReadProbeInput, RefusesTheWholeListForOneBadElement) {
  // The last list starts with a valid probe, so a reader that returned the good elements before
  // the bad one would fail here.
  for (const char* json : {R"({"frontBeforeMs": 1})", R"([[1, 2, 3, 4]])", R"([{"nativeSec": "3"}])",
                           R"([[1, null]])", R"([1])", R"([{"frontAfterMs": true}])", R"([[1,2,3], "x"])"}) {
    auto probes = read_probe_input(nlohmann::json::parse(json));
    EXPECT_FALSE(probes) << json;
  }
}

}  // namespace
}  // namespace tovenix::record
