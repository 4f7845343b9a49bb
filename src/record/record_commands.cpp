/*
 * Connects the page's recording commands to the functions that do the work and turns their results
 * into replies. A failed start fails the command, while a failed stop still answers with a stop
 * result that carries the failure text and the working file's path.
 */
#include "record/record_commands.h"

#include "core/app.h"
#include "core/blocking_pool.h"
#include "record/record_start.h"
#include "record/record_stop.h"
#include "record/rescued_recording.h"
#include "record/temp_recording_path.h"

namespace tovenix::record {

namespace {

using core::CommandContext;
using core::Reply;

// A reply of false is not an error: start_recording gives it when the session had been closed
// before its start was complete.
Result<Reply> record_start(CommandContext& ctx, std::uint64_t session, StageRect hole, double stage_width,
                           double stage_height, std::uint32_t fps, bool system_audio, bool microphone,
                           std::optional<std::vector<ProbeInput>> probes,
                           std::optional<std::vector<marks::MarkInput>> marks) {
  const StartRequest request{session,    hole,       stage_width,       stage_height,
                             fps,        system_audio, microphone, std::move(probes), std::move(marks)};
  Result<bool> started = start_recording(ctx.app, request);
  if (!started) return fail(started.error());
  return Reply::boolean(*started);
}

Result<Reply> record_stop(CommandContext& ctx, std::optional<double> front_ms, std::optional<std::uint64_t> last_seq,
                          std::optional<std::uint64_t> session) {
  core::App& app = ctx.app;
  // Exceptions are turned into a failed result inside the task, so they reach the reply below like
  // other errors.
  auto stopped = core::run_on_blocking_pool(app.tasks, [&app, front_ms, last_seq, session]() -> Result<StopResult> {
    try {
      return stop_recording(app, front_ms, last_seq, session);
    } catch (const std::exception& error) {
      return fail(error.what());
    }
  });
  StopResult result;
  // Two layers can fail: the outer result is the pool's, the inner one the stop's own. The error
  // is read from the inner one only when the outer holds a value. With no stop result to take the
  // path from, it is worked out afresh and may be empty.
  if (!stopped || !*stopped) {
    result.path = temp_recording_path_or_empty(*app.platform.folders).string();
    result.failure = "The recorder stopped unexpectedly: " + (stopped ? stopped->error() : stopped.error());
  } else {
    result = std::move(**stopped);
  }
  return Reply::json(stop_result_json(result));
}

Result<Reply> open_rescued_folder(CommandContext& ctx) {
  if (Status opened = open_rescued_recording_folder(ctx.app); !opened) return fail(opened.error());
  return Reply::null();
}

}  // namespace

Status add_record_commands(core::CommandRegistry& registry) {
  return core::all_added({registry.add("record_start", &record_start), registry.add("record_stop", &record_stop),
                          registry.add("open_rescued_folder", &open_rescued_folder)});
}

}  // namespace tovenix::record
