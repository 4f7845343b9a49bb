#include "capture/export_guard.h"

#include <gtest/gtest.h>

#include <utility>

namespace tovenix::capture {
namespace {

TEST(ExportGuard, EachRunHoldsItsOwnShareUntilDropped) {
  core::AppData data;
  ExportGuard save(data);
  ExportGuard export_run(data);
  EXPECT_EQ(data.core.export_busy.load(), 2u);
  // The first run to finish leaves the other's hold in place, so an installer still may not start.
  drop_export_guard(std::move(save));
  EXPECT_EQ(data.core.export_busy.load(), 1u);
  drop_export_guard(std::move(export_run));
  EXPECT_EQ(data.core.export_busy.load(), 0u);
}

}  // namespace
}  // namespace tovenix::capture
