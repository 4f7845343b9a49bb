#include "record/record_engine.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/program_path.h"
#include "base/thread.h"
#include "record/record_start.h"
#include "record/recording_slot.h"
#include "record/temp_recording_path.h"

namespace tovenix::record {

namespace {

// The desktop's sound settings: the first of the usual settings programs found on the PATH.
struct SettingsProgram {
  std::string_view name;
  std::vector<std::string> args;
};

}  // namespace

void RecordEngine::open_microphone_settings() {
  if (!app_.platform.launcher) return;
  const SettingsProgram programs[] = {{"gnome-control-center", {"sound"}}, {"pavucontrol", {"--tab=4"}}};
  for (const SettingsProgram& program : programs) {
    if (auto found = find_on_path(program.name)) {
      (void)app_.platform.launcher->start(*found, program.args);
      return;
    }
  }
}

bool RecordEngine::holds_unsaved_recording() const {
  RecordingState& state = app_.data.record;
  return state.recording_slot.lock()->session != nullptr || state.finished_unsaved.load();
}

std::optional<std::uint64_t> RecordEngine::running_recording_number() const {
  auto slot = app_.data.record.recording_slot.lock();
  if (!slot->session) return std::nullopt;
  return slot->number;
}

void RecordEngine::keep_leftover_recording() {
  // A long recording copied to another disk takes a while; the first start waits for it on the lock.
  spawn_detached([&app = app_] { keep_leftover_recording_once(app); });
}

void RecordEngine::release_recording(std::optional<std::uint64_t> number) {
  record::release_recording(app_.data.record, number, temp_recording_path_or_empty(*app_.platform.folders).string());
}

void RecordEngine::end_pass_through() { app_.data.record.rec_pass.lock()->chrome.reset(); }

}  // namespace tovenix::record
