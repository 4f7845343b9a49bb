#include "longcap/long_session.h"

#include <algorithm>
#include <cmath>

#include "base/base64.h"
#include "base/numeric.h"
#include "base/text.h"
#include "core/ops_fields.h"
#include "core/ops_sanitizer.h"
#include "longcap/luma_samples.h"
#include "longcap/stitcher.h"

namespace tovenix::longcap {
namespace {

std::string box_json(const StageRect& b) {
  return "{\"x\":" + fixed_decimals(b.x, 0) + ",\"y\":" + fixed_decimals(b.y, 0) + ",\"w\":" + fixed_decimals(b.width, 0) +
         ",\"h\":" + fixed_decimals(b.height, 0) + "}";
}

std::string outcome_push(const StitchOutcome& o) {
  switch (o.kind) {
    case OutcomeKind::Appended: return "appended";
    case OutcomeKind::Prepended: return "prepended";
    case OutcomeKind::Limit: return "limit";
    default: return "failed";
  }
}

std::string outcome_why(const StitchOutcome& o) {
  if (o.kind != OutcomeKind::NoMatch) return "";
  switch (o.reason) {
    case NoMatchReason::SizeChanged: return "size";
    case NoMatchReason::Unreliable: return "flat";
    default: return "no-match";
  }
}

// The stitch state's figures of the last search and append decision, for the "long-stitch" line.
core::OpsFields diagnostics_fields(const StitchState* st) {
  const float best = st ? st->best_score : kNoScore, rival = st ? st->second_score : kNoScore;
  std::string tail;
  for (std::uint64_t i = 0; i < 16; ++i) {
    const std::uint64_t k = (st ? std::max<std::int64_t>(static_cast<std::int64_t>(st->profile_len) - 16, 0) : 0) + i;
    if (i) tail += ',';
    tail += fixed_decimals(st && st->profile_len > 0 && k < 32 ? st->profile[k] : 0.0f, 0);
  }
  std::string split = "n/a";
  if (st) {
    split = "tail=" + std::to_string(st->step_footer) + ",tail_before=" + std::to_string(st->step_footer_basis) +
            ",dup=" + std::to_string(st->step_seam) + ",added=" + std::to_string(st->step_added) +
            ",shift=" + std::to_string(st->step_shift);
  }
  return core::OpsFields()
      .decimals("best", best, 1)
      .decimals("rival", rival, 1)
      .decimals("flat", st ? st->flatness : 0.0f, 2)
      .number("edge_scan", st ? st->profile_len : 0)
      .decimals("edge_moving", st ? st->static_threshold : 0.0f, 1)
      .text("edge_tail", tail)
      .text("split", split);
}

core::OpsFields past_fields(const PastReport& r) {
  return core::OpsFields()
      .flag("outside", r.outside)
      .decimals("top", r.top, 1)
      .decimals("bottom", r.bottom, 1)
      .number("head", r.head)
      .number("tail", r.tail)
      .number("acc", r.acc);
}

}  // namespace

StageRect effective_grab(const StageRect& hole, const StageRect& grab) {
  const bool usable = std::fabs(grab.x - hole.x) < 0.5 && std::fabs(grab.y - hole.y) < 0.5 && grab.width > 2 &&
                      grab.height > 2 && grab.width <= hole.width + 0.5 && grab.height <= hole.height + 0.5;
  return usable ? grab : hole;
}

std::vector<RowRange> mask_ranges(const StageRect& grab, const std::vector<StageRect>& mask) {
  std::vector<RowRange> out;
  for (const StageRect& box : mask) {
    const double top = box.y - grab.y, bottom = top + box.height;
    const auto start = num::saturate<std::uint64_t>(std::floor(std::min(grab.height, std::max(top, 0.0))));
    const auto end = num::saturate<std::uint64_t>(std::ceil(std::min(grab.height, std::max(bottom, 0.0))));
    if (end > start) out.emplace_back(start, end);
  }
  return out;
}

std::uint64_t cross_skip_columns(std::optional<double> value) {
  return value ? num::round_to<std::uint64_t>(std::max(num::finite_or_zero(*value), 0.0)) : 0;
}

core::OpsFields long_start_fields(const SessionParams& p) {
  std::string mask;
  for (std::size_t i = 0; i < p.mask_rows.size(); ++i) {
    if (i) mask += ',';
    mask += std::to_string(p.mask_rows[i].first) + ".." + std::to_string(p.mask_rows[i].second);
  }
  if (p.cross_skip != 0) mask += ",cross" + std::to_string(p.cross_skip);
  return core::OpsFields()
      .flag("vertical", p.vertical)
      .text("axis", p.vertical ? "vertical" : "horizontal")
      .raw("hole", box_json(p.hole))
      .raw("grab", box_json(p.grab))
      .text("mask", mask)
      .number("stamp", p.stamp);
}

std::string progress_payload(const LongProgress& p, const SessionPorts& ports) {
  std::string png = "null";
  if (p.thumbnail && ports.encode_png) {
    if (auto bytes = ports.encode_png(*p.thumbnail)) png = "\"" + encode_base64(*bytes) + "\"";
  }
  return "{\"width\":" + std::to_string(p.width) + ",\"height\":" + std::to_string(p.height) +
         ",\"has\":" + (p.has ? "true" : "false") + ",\"notice\":" + (p.notice ? core::quote_json_string(*p.notice) : "null") +
         ",\"png\":" + png + ",\"viewX\":" + std::to_string(p.view.x) + ",\"viewY\":" + std::to_string(p.view.y) +
         ",\"viewW\":" + std::to_string(p.view.w) + ",\"viewH\":" + std::to_string(p.view.h) + "}";
}

void LongSession::emit(const LongProgress& progress) {
  if (ports_.send_progress) ports_.send_progress(progress_payload(progress, ports_));
}

void LongSession::start(const StartRequest& request) {
  // Periodic grabs of the screen belong to a capture the user can see; a command from any window
  // must not start them without one.
  if (!ports_.capture_open || !ports_.capture_open()) return;
  SessionParams params;
  params.stamp = stamp_.fetch_add(1) + 1;
  stitch_.set(std::nullopt);
  nudges_.clear();
  params.vertical = request.vertical;
  params.hole = request.hole;
  params.grab = effective_grab(request.hole, request.grab);
  if (request.vertical) params.mask_rows = mask_ranges(params.grab, request.mask);
  params.cross_skip = cross_skip_columns(request.cross_skip);
  if (ports_.log) ports_.log("long-start", long_start_fields(params));
  (void)ports_.start_thread([this, params] { run_start(params); });
}

void LongSession::run_start(const SessionParams& params) {
  const auto stale = [&] { return stamp_.load() != params.stamp; };
  const std::pair<double, double> origin = ports_.overlay_origin ? ports_.overlay_origin().value_or(std::pair{0.0, 0.0})
                                                                 : std::pair{0.0, 0.0};
  if (stale()) return;
  const auto grab = [&] {
    return ports_.grab(origin.first + params.grab.x, origin.second + params.grab.y, params.grab.width, params.grab.height);
  };
  auto first = grab();
  if (!first) {
    if (ports_.release_grabs) ports_.release_grabs();
    if (!stale()) {
      LongProgress notice_only;
      notice_only.notice = first.error();
      emit(notice_only);
    }
    return;
  }
  if (stale()) return;
  RgbaImage frame = std::move(*first);
  const bool horizontal = !params.vertical;
  // The first frame is the screen once it holds still. Where the grabs cannot leave the overlay out,
  // its page has just changed (its recognised text and the frozen picture beneath it went when long
  // capture began), and the screen may show the old drawing for a moment after the page has painted
  // the new one. A frame that the next grab repeats, and that lines up with itself, is taken; after a
  // few rounds the last one is.
  for (int round = 0; round < kSettleRounds; ++round) {
    ports_.sleep(kSettlePause);
    if (stale()) return;
    auto again = grab();
    if (!again) break;
    const bool still = again->pixels == frame.pixels;
    frame = std::move(*again);
    StitchState provisional = make_stitch_state(orient_frame(frame, horizontal), horizontal, params.mask_rows, params.cross_skip);
    if (still && match_frame(provisional, frame).kind != OutcomeKind::NoMatch) break;
  }
  std::vector<RowRange> mask = params.mask_rows;
  std::erase_if(mask, [](const RowRange& r) { return r.second <= r.first; });
  std::sort(mask.begin(), mask.end());
  LongProgress progress;
  {
    auto guard = stitch_.lock();
    if (stale()) return;
    StitchState st = make_stitch_state(orient_frame(std::move(frame), horizontal), horizontal, std::move(mask), params.cross_skip);
    st.hole = params.hole;
    st.grab = params.grab;
    st.origin_x = origin.first;
    st.origin_y = origin.second;
    st.stamp = params.stamp;
    *guard = std::move(st);
    progress = picture_progress(**guard);
  }
  emit(progress);
  ensure_loop();
}

void LongSession::ensure_loop() {
  if (loop_running.exchange(true)) return;
  if (!ports_.start_thread([this] { run_loop(); })) loop_running.store(false);
}

void LongSession::run_loop() {
  int failures = 0;
  // A stop or finish during a round cuts the next pause short too.
  std::uint64_t ends = ends_.load();
  for (;;) {
    pause_between_rounds(ends);
    ends = ends_.load();
    if (loop_round(failures) == Round::End) {
      if (ports_.release_grabs) ports_.release_grabs();
      return;
    }
  }
}

void LongSession::pause_between_rounds(std::uint64_t ends) {
  for (auto slept = std::chrono::milliseconds{0}; slept < kStitchLoopPeriod && ends_.load() == ends;
       slept += kLoopWakeStep) {
    ports_.sleep(kLoopWakeStep);
  }
}

std::optional<LongSession::GrabTarget> LongSession::grab_target() {
  auto guard = stitch_.lock();
  if (!guard->has_value() || (*guard)->stopped) return std::nullopt;
  const StitchState& st = **guard;
  return GrabTarget{st.stamp, st.origin_x + st.grab.x, st.origin_y + st.grab.y, st.grab.width, st.grab.height};
}

std::expected<RgbaImage, std::string> LongSession::grab(const GrabTarget& target) {
  return ports_.grab(target.x, target.y, target.width, target.height);
}

StitchStep LongSession::stitch_locked(StitchState& st, RgbaImage frame, core::OpsFields& diagnostics) {
  StitchStep step = stitch_step(st, std::move(frame), true);
  diagnostics = diagnostics_fields(&st);
  return step;
}

void LongSession::report_step(const StitchStep& step, const core::OpsFields& diagnostics) {
  if (step.past_report && ports_.log) ports_.log("long-past", past_fields(*step.past_report));
  if (!step.progress.has_picture()) return;
  if (ports_.log) {
    ports_.log("long-stitch", core::OpsFields()
                                  .text("push", outcome_push(step.outcome))
                                  .text("why", outcome_why(step.outcome))
                                  .flag("has", step.progress.has)
                                  .number("width", step.progress.width)
                                  .number("height", step.progress.height)
                                  .append(diagnostics));
  }
  emit(step.progress);
}

LongSession::Round LongSession::loop_round(int& failures) {
  const std::optional<GrabTarget> target = grab_target();
  if (!target) {
    // The flag is cleared under the lock a new session installs its state under, and that session
    // starts a loop after installing: either this loop sees the state, or the new one is started.
    // (A finished state ends the loop the same way.)
    auto guard = stitch_.lock();
    if (!guard->has_value() || (*guard)->stopped) {
      loop_running.store(false);
      return Round::End;
    }
    return Round::Continue;
  }
  if (auto_active.load() || target->stamp != stamp_.load()) return Round::Continue;
  const std::uint64_t nudge_mark = nudges_.mark();
  auto frame = grab(*target);
  if (!frame) {
    if (++failures == kGrabFailuresBeforeNotice) notify_progress(frame.error());
    return Round::Continue;
  }
  failures = 0;
  if (target->stamp != stamp_.load()) return Round::Continue;
  StitchStep step;
  core::OpsFields diagnostics;
  {
    auto guard = stitch_.lock();
    if (!guard->has_value() || (*guard)->stamp != target->stamp || (*guard)->stopped) return Round::Continue;
    step = stitch_locked(**guard, std::move(*frame), diagnostics);
  }
  report_step(step, diagnostics);
  if (const auto next = nudges_.after_frame(nudge_mark, step.outcome.kind); next && send_nudge_) send_nudge_(*next);
  return Round::Continue;
}

bool LongSession::nudge_now(NudgePacer::Amount amount) {
  if (!loop_running.load()) return true;
  return nudges_.ask(amount);
}

void LongSession::end_auto() {
  auto_active.store(false);
  // Every end of a session also ends the watch on the user's input, which only automatic scrolling
  // needs.
  if (end_auto_) end_auto_();
}

void LongSession::stop() {
  end_auto();
  nudges_.clear();
  stamp_.fetch_add(1);
  stitch_.set(std::nullopt);
  ends_.fetch_add(1);
  if (ports_.long_auto_off) ports_.long_auto_off();
}

void LongSession::finish() {
  end_auto();
  nudges_.clear();
  // The user confirms what the screen shows: a turn of the wheel just before may not have reached the
  // loop yet (it grabs once a round), so the screen is grabbed once more and stitched here rather than
  // waited for. The stamp moves on first, so no round of the loop stitches after this frame.
  const std::optional<GrabTarget> target = grab_target();
  stamp_.fetch_add(1);
  std::optional<RgbaImage> last;
  if (target) {
    if (auto frame = grab(*target)) last = std::move(*frame);
  }
  std::optional<StitchStep> step;
  core::OpsFields diagnostics;
  {
    auto guard = stitch_.lock();
    if (guard->has_value()) {
      StitchState& st = **guard;
      if (last && !st.stopped && st.stamp == target->stamp) step = stitch_locked(st, std::move(*last), diagnostics);
      // A picture the last frame took to the size limit is stopped for good.
      st.taken = !st.stopped;
      st.stopped = true;
    }
  }
  ends_.fetch_add(1);
  if (step) report_step(*step, diagnostics);
  if (ports_.long_auto_off) ports_.long_auto_off();
}

bool LongSession::resume() {
  if (!ports_.capture_open || !ports_.capture_open()) return false;
  std::uint64_t stamp = 0;
  {
    auto guard = stitch_.lock();
    if (!guard->has_value()) return false;
    StitchState& st = **guard;
    if (!st.stopped) return true;
    if (!st.taken) return false;
    // The kept picture, its last frame and its place on the screen stay: the next frame the loop grabs
    // is matched against the one the finish stitched, as if the session had never paused.
    stamp = stamp_.fetch_add(1) + 1;
    st.stamp = stamp;
    st.stopped = false;
    st.taken = false;
  }
  if (ports_.log) ports_.log("long-resume", core::OpsFields().number("stamp", stamp));
  ensure_loop();
  return true;
}

std::optional<RgbaImage> LongSession::snapshot() {
  auto guard = stitch_.lock();
  if (!guard->has_value() || !(*guard)->grown) return std::nullopt;
  return stitched_picture(**guard);
}

void LongSession::notify_progress(std::string notice) {
  LongProgress progress;
  {
    auto guard = stitch_.lock();
    if (!guard->has_value()) return;
    progress = picture_progress(**guard);
  }
  progress.notice = std::move(notice);
  emit(progress);
}

}  // namespace tovenix::longcap
