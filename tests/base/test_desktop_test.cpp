// The rules for tests that need a desktop: outside the test desktop they skip whatever DISPLAY says;
// inside it a skip fails the run (checked by the entry that runs this test there and must fail).

#include "support/test_desktop.h"

#include <gtest/gtest.h>

#include "support/test_env.h"

namespace tovenix::testing {
namespace {

TEST(TestDesktop, OnlyTheTestDesktopCountsAsOne) {
  if (in_test_desktop()) GTEST_SKIP() << "inside the test desktop this skip must fail the run";
  ScopedEnv env;
  env.set("DISPLAY", ":0");  // a user's own screen
  env.unset("TOVENIX_RUN_ROOT");
  EXPECT_FALSE(in_test_desktop());
  env.set("TOVENIX_RUN_ROOT", "/tmp/tovenix-desktop.x");
  EXPECT_TRUE(in_test_desktop());
  env.unset("DISPLAY");
  EXPECT_FALSE(in_test_desktop());
}

}  // namespace
}  // namespace tovenix::testing
