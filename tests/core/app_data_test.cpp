/*
 * Pins down the starting values of the shared application state, how its locks behave after a
 * panic, and how exports are counted. A strict lock refuses later holders once a panic has passed
 * through a holder, and its own text leads the message they get. The busy count is raised and
 * lowered by guards, so it follows their scopes.
 */
#include "core/app_data.h"

#include <gtest/gtest.h>

#include <string>

namespace tovenix::core {
namespace {

TEST(AppData, StartsEmptyWithDefaultsAndTheNoFolderProblem) {
  AppData data;
  EXPECT_FALSE(data.capture.session.get());
  EXPECT_FALSE(data.capture.overlay_target.get());
  EXPECT_FALSE(data.capture.overlay_span.get());
  EXPECT_FALSE(data.capture.notice.get());
  EXPECT_FALSE(data.capture.hint.get());
  EXPECT_FALSE(data.pins.restore.get());
  EXPECT_TRUE(data.pins.pins.get().empty());
  EXPECT_EQ(data.pins.next_pin_id.load(), 1u);
  EXPECT_EQ(data.settings.update_status.get().kind, settings::UpdateStatusKind::NotConfigured);
  EXPECT_EQ(data.core.shortcuts.get(), make_default_shortcuts());
  Prefs prefs = data.core.prefs.get();
  // The text says that no configuration folder was found, that defaults are used this time and
  // that changes cannot be saved. It goes together with the empty config_path below.
  EXPECT_EQ(prefs.load_problem, "找不到本机配置目录，这次用默认值，改动也存不下来。");
  EXPECT_FALSE(prefs.config_path);
  EXPECT_EQ(prefs.shortcuts, make_default_shortcuts());
}

// Which locks stop later holders after a panic is part of the state's contract.
TEST(AppData, StrictLocksCarryTheirTextsAndTheRestAreLenient) {
  AppData data;
  struct Case {
    const char* text;
    bool strict;
  } cases[] = {
      {"shortcut error", data.core.shortcut_error.is_strict()}, {"pins", data.pins.pins.is_strict()},
      {"hint", data.capture.hint.is_strict()},                     {"notice", data.capture.notice.is_strict()},
      {"session", data.capture.session.is_strict()},               {"overlay target", data.capture.overlay_target.is_strict()},
      {"overlay span", data.capture.overlay_span.is_strict()},     {"restore", data.pins.restore.is_strict()},
  };
  // The texts in the table only label a failure here. The one for pins is compared with a real
  // panic message further down.
  for (const auto& c : cases) EXPECT_TRUE(c.strict) << c.text;
  EXPECT_FALSE(data.core.prefs.is_strict());
  EXPECT_FALSE(data.core.shortcuts.is_strict());
  EXPECT_FALSE(data.capture.hint_slot.is_strict());
  EXPECT_FALSE(data.settings.update_status.is_strict());

  try {
    // The guard must still be alive when the panic is thrown, because its release during unwinding
    // is what poisons the lock.
    auto pins = data.pins.pins.lock();
    panic("while holding pins");
  } catch (const Panic&) {
  }
  try {
    // Taking the lock again has to throw. If it succeeds, the next line fails the test.
    data.pins.pins.lock();
    FAIL() << "poisoned pins lock was taken";
  } catch (const Panic& p) {
    EXPECT_TRUE(std::string(p.what()).starts_with("pins")) << p.what();
  }
}

// A count and not a flag: two guards make 2, the inner one leaves 1, and only the outer one brings
// it back to 0. With a flag, the first export to finish would end the busy state for both.
TEST(AppData, EachExportHoldsItsOwnShareOfTheBusyCount) {
  AppData data;
  {
    ExportGuard first(data);
    {
      ExportGuard second(data);
      EXPECT_EQ(data.core.export_busy.load(), 2u);
    }
    // One export finishing leaves the other's hold in place.
    EXPECT_EQ(data.core.export_busy.load(), 1u);
  }
  EXPECT_EQ(data.core.export_busy.load(), 0u);
}

}  // namespace
}  // namespace tovenix::core
