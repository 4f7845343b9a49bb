// The test programs' entry: keeps the operations log of code under test out of the user's folders, and
// inside the test desktop turns every skipped test into a failure, as it does a run that ran no test.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_desktop.h"

namespace {

// Tests that need a desktop skip without one. The test desktop exists to run them, so there a skip (a
// missing accessibility bus, a missing tool, a display GTK cannot open) means the run tested nothing.
class SkipsFailInTheTestDesktop : public ::testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const ::testing::TestInfo& test) override {
    if (test.result()->Skipped()) skipped_.push_back(std::string(test.test_suite_name()) + "." + test.name());
  }
  // A desktop run exists for the tests its filter names: a filter that names none (a suite renamed, a
  // typing slip) would otherwise pass having tested nothing.
  int verdict(int code) const {
    for (const std::string& name : skipped_) std::fprintf(stderr, "FAILED: skipped in the test desktop: %s\n", name.c_str());
    const int ran = ::testing::UnitTest::GetInstance()->test_to_run_count();
    if (ran == 0) std::fprintf(stderr, "FAILED: the test desktop ran no test: the filter matches none\n");
    return skipped_.empty() && ran > 0 ? code : 1;
  }

 private:
  std::vector<std::string> skipped_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Code under test logs as it does in the program; tests that read the log configure their own.
  setenv("TOVENIX_OPS_LOG", "off", 0);
  if (!tovenix::testing::in_test_desktop()) return RUN_ALL_TESTS();
  auto* skips = new SkipsFailInTheTestDesktop;  // the listener list owns it
  ::testing::UnitTest::GetInstance()->listeners().Append(skips);
  const int code = RUN_ALL_TESTS();
  return skips->verdict(code);
}
