#pragma once
// The recording engine as the rest of the program sees it (`App::record`).

#include "core/app.h"
#include "record/recording_service.h"

namespace tovenix::record {

class RecordEngine final : public RecordingService {
 public:
  explicit RecordEngine(core::App& app) : app_(app) {}
  bool built() const override { return true; }
  void open_microphone_settings() override;
  bool holds_unsaved_recording() const override;
  std::optional<std::uint64_t> running_recording_number() const override;
  void release_recording(std::optional<std::uint64_t> number) override;
  void keep_leftover_recording() override;
  void end_pass_through() override;

 private:
  core::App& app_;
};

}  // namespace tovenix::record
