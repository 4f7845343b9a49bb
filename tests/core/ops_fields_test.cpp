/*
 * Checks the builder that strings together JSON members for a log line, without the surrounding
 * braces, so that its text can be placed inside a larger object.
 */
#include "core/ops_fields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tovenix::core {
namespace {

TEST(OpsFields, WritesPairsInOrderWithTheLogsSpellings) {
  OpsFields fields;
  EXPECT_TRUE(fields.empty());
  // The largest uint64 is printed digit for digit, 1.25 with three decimals becomes 1.250, and raw
  // inserts its text unquoted.
  fields.text("action", "auto")
      .flag("ok", false)
      .number("round", std::uint64_t{18446744073709551615u})
      .number("code", -3)
      .decimals("scale", 1.25, 3)
      .maybe_text("combination", std::nullopt)
      .maybe_text("error", std::string("a \"b\"\n"))
      .raw("frame", "[0,0,1,1]");
  EXPECT_EQ(fields.str(),
            R"("action":"auto","ok":false,"round":18446744073709551615,"code":-3,"scale":1.250,)"
            R"("combination":null,"error":"a \"b\"\n","frame":[0,0,1,1])");
}

// An empty builder adds no comma, whichever side it is on.
TEST(OpsFields, AppendsAnotherBuilderWithOneComma) {
  EXPECT_EQ(OpsFields().text("action", "x").append(OpsFields()).str(), R"("action":"x")");
  EXPECT_EQ(OpsFields().append(OpsFields().flag("ok", true)).str(), R"("ok":true)");
  EXPECT_EQ(OpsFields().text("a", "1").append(OpsFields().text("b", "2")).str(), R"("a":"1","b":"2")");
}

}  // namespace
}  // namespace tovenix::core
