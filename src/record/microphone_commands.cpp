#include "record/microphone_commands.h"

#include "core/app.h"
#include "core/blocking_pool.h"
#include "record/microphone_probe.h"

namespace tovenix::record {
namespace {

using core::CommandContext;
using core::Reply;

// The probe opens a device and listens for a moment, so it runs on the blocking pool. The page gets
// only whether the microphone is usable; why not is in the operations log.
Result<Reply> request_microphone(CommandContext& ctx) {
  platform::AudioCapture* capture = ctx.app.platform.audio_capture.get();
  if (!capture) return Reply::boolean(false);
  auto usable = core::run_on_blocking_pool(ctx.app.tasks, [capture] {
    return probe_microphone(*capture).state == MicrophoneState::Usable;
  });
  if (!usable) return fail("Could not check microphone access: " + usable.error());
  return Reply::boolean(*usable);
}

}  // namespace

Status add_microphone_commands(core::CommandRegistry& registry) {
  return registry.add("request_microphone", &request_microphone);
}

}  // namespace tovenix::record
