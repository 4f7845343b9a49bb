#include "record/install.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/panic.h"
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

}  // namespace

void install(core::App& app, core::CommandRegistry& registry) {
  app.record = std::make_unique<RecordEngine>(app);
  std::function<Result<std::vector<ProbeInput>>(const nlohmann::json&)> probes = &read_probe_input;
  must_add("the clock probe reader", registry.add_record_reader<std::vector<ProbeInput>>(core::ArgType::ProbeInputList, probes));
  must_add("the recording commands", add_record_commands(registry));
  must_add("the recording control commands", add_recording_control_commands(registry));
  must_add("the live annotation commands", add_live_annotation_commands(registry));
  must_add("the microphone check", add_microphone_commands(registry));
}

}  // namespace tovenix::record
