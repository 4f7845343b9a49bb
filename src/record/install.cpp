#include "record/install.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/panic.h"
#include "capture/capture_service.h"
#include "core/ops_fields.h"
#include "core/ops_log.h"
#include "record/live_annotation_commands.h"
#include "record/microphone_commands.h"
#include "record/probe_input.h"
#include "record/record_commands.h"
#include "record/record_engine.h"
#include "record/recording_control_commands.h"

namespace tovenix::record {

namespace {

void must_add(std::string_view what, Status added) {
  if (!added) panic(std::string(what) + " do not match the command table: " + added.error());
}

// The recording that ran in a capture's overlay goes with the capture: the engine stops it and deletes
// its file (a recording stopped before keeps its file until the page saves or discards it). Which one
// is told as the capture ends; it is given up on the capture's clean-up thread.
capture::CaptureEndedWork release_on_capture_end(core::App& app) {
  const std::optional<std::uint64_t> recording = app.record->running_recording_number();
  return [&app, recording] {
    if (!recording) core::write_ops_event("close-cleanup-recording", core::OpsFields().flag("session", false));
    app.record->release_recording(recording);
  };
}

}  // namespace

void install(core::App& app, core::CommandRegistry& registry) {
  app.record = std::make_unique<RecordEngine>(app);
  capture::subscribe_capture_ending(app, [&app] {
    app.record->end_pass_through();
    return release_on_capture_end(app);
  });
  // The capture takes its overlay back from the recording's pass-through before a new frame shows.
  capture::subscribe_capture_beginning(app, [&app]() -> capture::CaptureBegunWait {
    app.record->end_pass_through();
    return {};
  });
  std::function<Result<std::vector<ProbeInput>>(const nlohmann::json&)> probes = &read_probe_input;
  must_add("the clock probe reader", registry.add_record_reader<std::vector<ProbeInput>>(core::ArgType::ProbeInputList, probes));
  must_add("the recording commands", add_record_commands(registry));
  must_add("the recording control commands", add_recording_control_commands(registry));
  must_add("the live annotation commands", add_live_annotation_commands(registry));
  must_add("the microphone check", add_microphone_commands(registry));
}

}  // namespace tovenix::record
