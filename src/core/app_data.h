#pragma once
// The managed application state: one value for the process, one part per subsystem, each defined in
// its owner's `*_state.h`. Every field sits behind its own lock or atomic. Locks built with a text are
// strict (a holder's panic stops later holders); the others are lenient.

#include <utility>

#include "capture/capture_state.h"
#include "core/core_state.h"
#include "docs/doc_state.h"
#include "longcap/longcap_state.h"
#include "ocr/ocr_state.h"
#include "pins/pin_state.h"
#include "record/record_state.h"
#include "settings/settings_state.h"

namespace tovenix::core {

struct AppData {
  CoreState core;
  capture::CaptureState capture;
  pins::PinsState pins;
  ocr::OcrState ocr;
  longcap::LongCaptureState longcap;
  record::RecordingState record;
  record::RecordingEditState record_edit;
  settings::SettingsState settings;
  docs::DocWindowState docs;
};

// A save's or recording export's hold on `export_busy`, for as long as it lives: created when the run
// starts, dropped (drop_export_guard, or its end of scope) when the run ends. Each guard adds its own
// share to the count, so one finished run cannot release another's hold.
class ExportGuard {
 public:
  explicit ExportGuard(AppData& data) : busy_(&data.core.export_busy) { busy_->fetch_add(1); }
  ExportGuard(ExportGuard&& other) noexcept : busy_(std::exchange(other.busy_, nullptr)) {}
  ExportGuard(const ExportGuard&) = delete;
  ExportGuard& operator=(const ExportGuard&) = delete;
  ExportGuard& operator=(ExportGuard&&) = delete;
  ~ExportGuard() {
    if (busy_) busy_->fetch_sub(1);
  }

 private:
  std::atomic<std::uint32_t>* busy_;
};

}  // namespace tovenix::core
