#include "record/live_annotation_commands.h"

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/numeric.h"
#include "core/app.h"
#include "marks/mark_validation.h"
#include "marks/raster_decode.h"
#include "record/live_annotation.h"
#include "record/recording_slot.h"

namespace tovenix::record {
namespace {

using core::CommandContext;
using core::Reply;
using Points = std::vector<marks::PointInput>;

constexpr const char* kNothingToRecord = "That mark has nothing to record.";

std::int32_t mark_id(std::uint32_t id) { return num::saturate<std::int32_t>(static_cast<double>(id)); }

// Runs the common steps for one change prepared against the session's stage. `prepare` runs under the
// slot's lock and before the log's; its error is the answer and nothing is appended.
template <class Prepare>
Result<Reply> run_live_change(CommandContext& ctx, std::uint64_t session, std::optional<double> front_ms,
                              Prepare prepare) {
  Result<RunningSession> running = find_running_session(ctx.app.data.record, session);
  if (!running) return fail(running.error());
  RecordingSession& s = running->session();
  Result<LiveChange> change = prepare(s.stage);
  if (!change) return fail(change.error());
  auto log = s.log->lock();
  if (auto appended = append_live_change(*log, front_ms, std::move(*change)); !appended) return fail(appended.error());
  return Reply::null();
}

// The page's record built against the stage: the marks, or the builder's own sentence.
Result<std::vector<marks::Mark>> build_marks(const marks::MarkInput& mark, const marks::MarkStage& stage) {
  std::vector<marks::Mark> built;
  if (auto ok = marks::build_mark(mark, stage, built); !ok) return fail(ok.error());
  if (built.empty()) return fail(kNothingToRecord);
  return built;
}

std::span<const marks::PointInput> points_of(const std::optional<Points>& samples) {
  if (!samples) return {};
  return *samples;
}

// A record can build more than one mark (a text with its shadow); each goes on the time line on its
// own, with the samples on the first. A refusal ends the command; marks accepted before it stay.
Result<Reply> record_begin(CommandContext& ctx, std::uint64_t session, std::optional<double> front_ms,
                           marks::MarkInput mark, std::optional<Points> samples) {
  Result<RunningSession> running = find_running_session(ctx.app.data.record, session);
  if (!running) return fail(running.error());
  RecordingSession& s = running->session();
  auto built = build_marks(mark, s.stage);
  if (!built) return fail(built.error());
  Samples device_samples = stage_points_to_device(points_of(samples), s.stage);

  std::string ids;
  for (std::size_t i = 0; i < built->size(); ++i) {
    marks::Mark& one = (*built)[i];
    LiveChange change{.target = std::nullopt, .body = std::nullopt, .refusal = mark_refusal(one, true)};
    change.body = AddMark{std::move(one), i == 0 ? std::move(device_samples) : Samples{}};
    auto log = s.log->lock();
    auto id = append_live_change(*log, front_ms, std::move(change));
    if (!id) return fail(id.error());
    ids += (ids.empty() ? "" : ",") + std::to_string(*id);
  }
  return Reply::json("[" + ids + "]");
}

Result<Reply> record_grow(CommandContext& ctx, std::uint64_t session, std::optional<double> front_ms,
                          std::uint32_t id, Points samples) {
  return run_live_change(ctx, session, front_ms, [&](const marks::MarkStage& stage) -> Result<LiveChange> {
    return LiveChange{mark_id(id), GrowMark{stage_points_to_device(samples, stage)}, std::nullopt};
  });
}

Result<Reply> record_reshape(CommandContext& ctx, std::uint64_t session, std::optional<double> front_ms,
                             std::uint32_t id, marks::MarkInput mark, std::optional<Points> samples) {
  return run_live_change(ctx, session, front_ms, [&](const marks::MarkStage& stage) -> Result<LiveChange> {
    auto built = build_marks(mark, stage);
    if (!built) return fail(built.error());
    marks::Mark& first = built->front();
    std::optional<MarkRefusal> refusal = mark_refusal(first, false);
    return LiveChange{mark_id(id), EditMark{ReshapeTo{stage_points_to_device(points_of(samples), stage), std::move(first)}},
                      refusal};
  });
}

Result<Reply> record_restyle(CommandContext& ctx, std::uint64_t session, std::optional<double> front_ms,
                             std::uint32_t id, StyleInput style) {
  return run_live_change(ctx, session, front_ms, [&](const marks::MarkStage& stage) -> Result<LiveChange> {
    auto change = convert_style_input(style, stage);
    if (!change) return fail(change.error());
    return LiveChange{mark_id(id), EditMark{RestyleTo{std::move(*change)}}, std::nullopt};
  });
}

// A move of (0, 0) of mark 0 opens the next undo group. A move of a real mark that comes to nothing in
// device pixels (a tiny drag) goes on the time line as it is, an ordinary move within the user's action,
// so every move the page counts as sent is one the log accepted.
Result<Reply> record_shift(CommandContext& ctx, std::uint64_t session, std::optional<double> front_ms,
                           std::uint32_t id, double dx, double dy) {
  return run_live_change(ctx, session, front_ms, [&](const marks::MarkStage& stage) -> Result<LiveChange> {
    return LiveChange{mark_id(id), EditMark{stage_move_to_device(dx, dy, stage)}, std::nullopt};
  });
}

Result<Reply> record_text(CommandContext& ctx, std::uint64_t session, std::optional<double> front_ms,
                          std::uint32_t id, TextInput text) {
  return run_live_change(ctx, session, front_ms, [&](const marks::MarkStage&) -> Result<LiveChange> {
    auto rasters = marks::build_text_raster(text.x, text.y, text.pixel_width, text.pixel_height, text.pixels, {}, 0, 0);
    if (!rasters) return fail(rasters.error());
    if (rasters->empty() || rasters->front().width == 0 || rasters->front().height == 0)
      return fail("The text raster did not come back in one piece.");
    marks::TextRaster& raster = rasters->front();
    return LiveChange{mark_id(id), SetText{text.text, std::move(raster.pixels), raster.width, raster.height},
                      std::nullopt};
  });
}

Result<Reply> record_delete(CommandContext& ctx, std::uint64_t session, std::optional<double> front_ms,
                            std::uint32_t id) {
  return run_live_change(ctx, session, front_ms, [&](const marks::MarkStage&) -> Result<LiveChange> {
    return LiveChange{mark_id(id), DeleteMark{}, std::nullopt};
  });
}

Result<Reply> record_undo(CommandContext& ctx, std::uint64_t session, std::optional<double> front_ms) {
  return run_live_change(ctx, session, front_ms, [](const marks::MarkStage&) -> Result<LiveChange> {
    return LiveChange{0, UndoStep{}, std::nullopt};
  });
}

// How many changes the page has sent; the stop waits for that many. Accepted until the session closes,
// also while the stop is under way.
Result<Reply> record_report(CommandContext& ctx, std::uint64_t session, std::uint64_t sent) {
  Result<RunningSession> running = find_running_session(ctx.app.data.record, session);
  if (!running) return fail(running.error());
  auto log = running->session().log->lock();
  if (log->session_closed) return fail("The recording session is closed.");
  log->sent_count = sent;
  return Reply::null();
}

template <class T>
Status add_reader(core::CommandRegistry& registry, core::ArgType type, Result<T> (*read)(const nlohmann::json&)) {
  return registry.add_record_reader<T>(type, std::function<Result<T>(const nlohmann::json&)>(read));
}

}  // namespace

Status add_live_annotation_commands(core::CommandRegistry& registry) {
  return core::all_added({
      add_reader(registry, core::ArgType::MarkInput, &marks::read_mark_input),
      add_reader(registry, core::ArgType::PointInputList, &marks::read_point_inputs),
      add_reader(registry, core::ArgType::StyleInput, &read_style_input),
      add_reader(registry, core::ArgType::TextInput, &read_text_input),
      registry.add("record_begin", &record_begin),
      registry.add("record_grow", &record_grow),
      registry.add("record_reshape", &record_reshape),
      registry.add("record_restyle", &record_restyle),
      registry.add("record_shift", &record_shift),
      registry.add("record_text", &record_text),
      registry.add("record_delete", &record_delete),
      registry.add("record_undo", &record_undo),
      registry.add("record_report", &record_report),
  });
}

}  // namespace tovenix::record
