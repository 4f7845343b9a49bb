// The test programs' entry: keeps the operations log of code under test out of the user's folders;
// inside the test desktop turns every skipped test into a failure, as it does a run that ran no test;
// and in a unit entry (`--unit-entry`) fails every test that skips but those the program allows to
// skip there (`--may-skip=<filter patterns>`).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/test_desktop.h"

namespace {

// Whether a test's full name matches one pattern of a filter: '*' stands for any run of characters, '?'
// for one, as in the filter itself.
bool matches(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return name.empty();
  if (pattern.front() == '*') return matches(pattern.substr(1), name) || (!name.empty() && matches(pattern, name.substr(1)));
  if (name.empty() || (pattern.front() != '?' && pattern.front() != name.front())) return false;
  return matches(pattern.substr(1), name.substr(1));
}

// The positive patterns of the filter, those before its first '-': a filter that starts with '-' has the
// one positive pattern '*'.
std::vector<std::string> positive_patterns(const std::string& filter) {
  const std::string positive = filter.substr(0, filter.find('-'));
  std::vector<std::string> patterns;
  std::size_t from = 0;
  while (from <= positive.size()) {
    const std::size_t to = std::min(positive.find(':', from), positive.size());
    if (to > from) patterns.push_back(positive.substr(from, to - from));
    from = to + 1;
  }
  if (patterns.empty()) patterns.push_back("*");
  return patterns;
}

// The positive patterns of the run's filter that match no test the run runs. A desktop entry names the
// suites it exists for; one renamed would otherwise drop out of its entry while the others still pass.
std::vector<std::string> patterns_that_ran_nothing() {
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  std::vector<std::string> idle;
  for (const std::string& pattern : positive_patterns(GTEST_FLAG_GET(filter))) {
    bool ran = false;
    for (int s = 0; s < unit.total_test_suite_count() && !ran; ++s) {
      const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
      for (int t = 0; t < suite.total_test_count() && !ran; ++t) {
        const ::testing::TestInfo& test = *suite.GetTestInfo(t);
        ran = test.should_run() && matches(pattern, std::string(suite.name()) + "." + test.name());
      }
    }
    if (!ran) idle.push_back(pattern);
  }
  return idle;
}

// Tests that need a desktop skip without one. The test desktop exists to run them, so there a skip (a
// missing accessibility bus, a missing tool, a display GTK cannot open) means the run tested nothing.
class SkipsFailInTheTestDesktop : public ::testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const ::testing::TestInfo& test) override {
    if (test.result()->Skipped()) skipped_.push_back(std::string(test.test_suite_name()) + "." + test.name());
  }
  // A desktop run exists for the tests its filter names: a filter that names none, or a pattern of it
  // that names none (a suite renamed, a typing slip), would otherwise pass having tested less.
  int verdict(int code) const {
    for (const std::string& name : skipped_) std::fprintf(stderr, "FAILED: skipped in the test desktop: %s\n", name.c_str());
    const int ran = ::testing::UnitTest::GetInstance()->test_to_run_count();
    if (ran == 0) std::fprintf(stderr, "FAILED: the test desktop ran no test: the filter matches none\n");
    const std::vector<std::string> idle = ran == 0 ? std::vector<std::string>{} : patterns_that_ran_nothing();
    for (const std::string& pattern : idle) std::fprintf(stderr, "FAILED: the filter's pattern %s matches no test\n", pattern.c_str());
    return skipped_.empty() && ran > 0 && idle.empty() ? code : 1;
  }

 private:
  std::vector<std::string> skipped_;
};

// A unit entry runs every test of its program but the suites the program's desktop entries name, which
// run there (tests/desktop_tests.cmake). A test that skips in it, for want of a desktop, is then run by
// no entry at all: it fails, unless the program allows that test to skip here for another reason (only
// root can run it, say). CTest reads any "[  SKIPPED ]" as a skip, whatever the exit code, so this
// printer, in place of the default one, reports such a test as failed instead.
class UnitEntryPrinter : public ::testing::TestEventListener {
 public:
  UnitEntryPrinter(::testing::TestEventListener* printer, std::vector<std::string> allowed)
      : printer_(printer), allowed_(std::move(allowed)) {}
  void OnTestEnd(const ::testing::TestInfo& test) override {
    const std::string name = std::string(test.test_suite_name()) + "." + test.name();
    if (!test.result()->Skipped() || std::ranges::any_of(allowed_, [&](const std::string& p) { return matches(p, name); })) {
      printer_->OnTestEnd(test);
      return;
    }
    refused_.push_back(name);
    std::printf("[  FAILED  ] %s: skipped outside the test desktop, and no desktop entry's filter names it\n",
                name.c_str());
  }
  void OnTestIterationEnd(const ::testing::UnitTest& unit, int iteration) override {
    if (refused_.empty()) printer_->OnTestIterationEnd(unit, iteration);
    for (const std::string& name : refused_) std::printf("FAILED: %s skipped outside the test desktop\n", name.c_str());
  }
  int verdict(int code) const { return refused_.empty() ? code : 1; }

  void OnTestProgramStart(const ::testing::UnitTest& u) override { printer_->OnTestProgramStart(u); }
  void OnTestIterationStart(const ::testing::UnitTest& u, int i) override { printer_->OnTestIterationStart(u, i); }
  void OnEnvironmentsSetUpStart(const ::testing::UnitTest& u) override { printer_->OnEnvironmentsSetUpStart(u); }
  void OnEnvironmentsSetUpEnd(const ::testing::UnitTest& u) override { printer_->OnEnvironmentsSetUpEnd(u); }
  void OnTestSuiteStart(const ::testing::TestSuite& s) override { printer_->OnTestSuiteStart(s); }
  void OnTestStart(const ::testing::TestInfo& t) override { printer_->OnTestStart(t); }
  void OnTestDisabled(const ::testing::TestInfo& t) override { printer_->OnTestDisabled(t); }
  void OnTestPartResult(const ::testing::TestPartResult& r) override { printer_->OnTestPartResult(r); }
  void OnTestSuiteEnd(const ::testing::TestSuite& s) override { printer_->OnTestSuiteEnd(s); }
  void OnEnvironmentsTearDownStart(const ::testing::UnitTest& u) override { printer_->OnEnvironmentsTearDownStart(u); }
  void OnEnvironmentsTearDownEnd(const ::testing::UnitTest& u) override { printer_->OnEnvironmentsTearDownEnd(u); }
  void OnTestProgramEnd(const ::testing::UnitTest& u) override { printer_->OnTestProgramEnd(u); }

 private:
  std::unique_ptr<::testing::TestEventListener> printer_;
  std::vector<std::string> allowed_;
  std::vector<std::string> refused_;
};

// The entry's own options, left in argv by InitGoogleTest: whether this is a unit entry, and the
// patterns of the tests it allows to skip.
struct EntryOptions {
  bool unit_entry = false;
  std::vector<std::string> may_skip;
};

EntryOptions entry_options(int argc, char** argv) {
  constexpr std::string_view kMaySkip = "--may-skip=";
  EntryOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--unit-entry") options.unit_entry = true;
    if (argument.starts_with(kMaySkip)) {
      const std::string patterns(argument.substr(kMaySkip.size()));
      if (!patterns.empty()) options.may_skip = positive_patterns(patterns);
    }
  }
  return options;
}


}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Code under test logs as it does in the program; tests that read the log configure their own.
  setenv("TOVENIX_OPS_LOG", "off", 0);
  ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();  // owns them
  if (tovenix::testing::in_test_desktop()) {
    auto* skips = new SkipsFailInTheTestDesktop;
    listeners.Append(skips);
    const int code = RUN_ALL_TESTS();
    return skips->verdict(code);
  }
  const EntryOptions options = entry_options(argc, argv);
  if (!options.unit_entry) return RUN_ALL_TESTS();
  auto* printer = new UnitEntryPrinter(listeners.Release(listeners.default_result_printer()), options.may_skip);
  listeners.Append(printer);
  const int code = RUN_ALL_TESTS();
  return printer->verdict(code);
}
