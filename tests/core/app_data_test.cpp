#include "core/app_data.h"

#include <gtest/gtest.h>

#include <string>

namespace tovenix::core {
namespace {

TEST(AppData, StartsEmptyWithDefaultsAndTheNoFolderProblem) {
  AppData data;
  EXPECT_FALSE(data.session.get());
  EXPECT_FALSE(data.overlay_target.get());
  EXPECT_FALSE(data.overlay_span.get());
  EXPECT_FALSE(data.notice.get());
  EXPECT_FALSE(data.hint.get());
  EXPECT_FALSE(data.restore.get());
  EXPECT_TRUE(data.pins.get().empty());
  EXPECT_EQ(data.next_pin_id.load(), 1u);
  EXPECT_EQ(data.update_status.get().kind, settings::UpdateStatusKind::NotConfigured);
  EXPECT_EQ(data.shortcuts.get(), make_default_shortcuts());
  Prefs prefs = data.prefs.get();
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
      {"shortcut error", data.shortcut_error.is_strict()}, {"pins", data.pins.is_strict()},
      {"hint", data.hint.is_strict()},                     {"notice", data.notice.is_strict()},
      {"session", data.session.is_strict()},               {"overlay target", data.overlay_target.is_strict()},
      {"overlay span", data.overlay_span.is_strict()},     {"restore", data.restore.is_strict()},
  };
  for (const auto& c : cases) EXPECT_TRUE(c.strict) << c.text;
  EXPECT_FALSE(data.prefs.is_strict());
  EXPECT_FALSE(data.shortcuts.is_strict());
  EXPECT_FALSE(data.hint_slot.is_strict());
  EXPECT_FALSE(data.update_status.is_strict());

  try {
    auto pins = data.pins.lock();
    panic("while holding pins");
  } catch (const Panic&) {
  }
  try {
    data.pins.lock();
    FAIL() << "poisoned pins lock was taken";
  } catch (const Panic& p) {
    EXPECT_TRUE(std::string(p.what()).starts_with("pins")) << p.what();
  }
}

TEST(AppData, EachExportHoldsItsOwnShareOfTheBusyCount) {
  AppData data;
  {
    ExportGuard first(data);
    {
      ExportGuard second(data);
      EXPECT_EQ(data.export_busy.load(), 2u);
    }
    // One export finishing leaves the other's hold in place.
    EXPECT_EQ(data.export_busy.load(), 1u);
  }
  EXPECT_EQ(data.export_busy.load(), 0u);
}

}  // namespace
}  // namespace tovenix::core
