// Range headers of the file protocol, read against a file's size.

#include "frontend/byte_range.h"

#include <gtest/gtest.h>

namespace tovenix::frontend {
namespace {

TEST(ReadRange, TableOfHeaders) {
  constexpr auto whole = RangeOutcome::Whole;
  constexpr auto part = RangeOutcome::Partial;
  constexpr auto none = RangeOutcome::Unsatisfiable;
  struct Case {
    std::optional<std::string_view> header;
    std::uint64_t size;
    RangeOutcome outcome;
    std::uint64_t first, last;
  } cases[] = {
      {std::nullopt, 1000, whole, 0, 999},
      {"bytes=0-99", 1000, part, 0, 99},
      {"bytes=0-", 1000, part, 0, 999},
      {"bytes=500-", 1000, part, 500, 999},
      {"bytes=990-5000", 1000, part, 990, 999},  // the end is held at the file's end
      {"bytes=999-999", 1000, part, 999, 999},
      {"bytes=-10", 1000, part, 990, 999},
      {"bytes=-5000", 1000, part, 0, 999},
      {" bytes = 1-2 ", 1000, part, 1, 2},
      {"Bytes=1-2", 1000, part, 1, 2},
      // Malformed, several ranges, another unit, or nothing of the file: 416.
      {"bytes=1000-", 1000, none, 0, 0},
      {"bytes=5-4", 1000, none, 0, 0},
      {"bytes=-0", 1000, none, 0, 0},
      {"bytes=0-1,5-6", 1000, none, 0, 0},
      {"bytes=a-b", 1000, none, 0, 0},
      {"bytes=+1-2", 1000, none, 0, 0},
      {"bytes=1", 1000, none, 0, 0},
      {"bytes=", 1000, none, 0, 0},
      {"bytes=-", 1000, none, 0, 0},
      {"items=0-1", 1000, none, 0, 0},
      {"0-1", 1000, none, 0, 0},
      {"bytes=99999999999999999999-", 1000, none, 0, 0},  // does not fit 64 bits
      {"bytes=0-99999999999999999999", 1000, none, 0, 0},
      {"bytes=0-", 0, none, 0, 0},  // an empty file has no byte to send
  };
  for (const Case& c : cases) {
    const RangeAnswer answer = read_range(c.header, c.size);
    const std::string name(c.header.value_or("(none)"));
    EXPECT_EQ(answer.outcome, c.outcome) << name;
    if (c.outcome == part) {
      EXPECT_EQ(answer.first, c.first) << name;
      EXPECT_EQ(answer.last, c.last) << name;
    }
  }
}

}  // namespace
}  // namespace tovenix::frontend
