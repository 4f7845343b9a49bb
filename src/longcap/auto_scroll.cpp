#include "longcap/auto_scroll.h"

#include <algorithm>
#include <limits>

#include "base/text.h"
#include "longcap/stitcher.h"

namespace tovenix::longcap {
namespace {

using Steady = std::chrono::steady_clock;

std::string point_json(std::pair<double, double> p) {
  return "[" + fixed_decimals(p.first, 0) + "," + fixed_decimals(p.second, 0) + "]";
}

std::string push_text(OutcomeKind kind) {
  switch (kind) {
    case OutcomeKind::Appended: return "appended";
    case OutcomeKind::Prepended: return "prepended";
    case OutcomeKind::Unchanged: return "unchanged";
    case OutcomeKind::NoMatch: return "failed";
    case OutcomeKind::Limit: return "limit";
  }
  return "failed";
}

// The key as the page names it, for the page to know whether the key it gets next is the one that
// stopped the scrolling.
std::optional<std::string_view> page_key_name(platform::RawInput kind) {
  if (kind == platform::RawInput::EnterKey) return "Enter";
  if (kind == platform::RawInput::EscapeKey) return "Escape";
  return std::nullopt;
}

std::int64_t ms_since(Steady::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - t).count();
}

}  // namespace

AutoScroll::AutoScroll(LongSession& session, AutoPorts ports)
    : session_(session), ports_(std::move(ports)), active_(session.auto_active) {}

AutoScroll::~AutoScroll() {
  active_.store(false);
  end_watch();
}

bool AutoScroll::watching() const {
  std::lock_guard lock(watch_mutex_);
  return watch_ != nullptr;
}

void AutoScroll::set(bool on) {
  log("auto-toggle", core::OpsFields().flag("on", on));
  if (!on) {
    // The page stops the scrolling on a key it gets after the host saw the user's input: when input
    // came before, that input stopped it, and the page is told which, so that a key that came after it
    // (an Enter at once after another key) still does its own work there.
    const std::optional<platform::RawInput> seen = active_.load() ? take_counted_input() : std::nullopt;
    if (seen) stop_on_input(*seen);
    else stop_auto_scroll();
    return;
  }
  // Scrolling and grabbing belong to a capture the user can see.
  if (!ports_.capture_open || !ports_.capture_open()) {
    log("auto-skip", core::OpsFields().text("why", "no capture"));
    if (ports_.notify_long_auto) ports_.notify_long_auto(false);
    return;
  }
  core::OpsFields start = core::OpsFields().flag("stitched", false).number("stamp", 0).raw("step", "0.34").raw("hole", "null").raw("origin", "null");
  {
    auto guard = session_.state().lock();
    if (guard->has_value()) {
      const StitchState& st = **guard;
      const core::OpsFields hole = core::OpsFields()
                                       .decimals("x", st.hole.x, 0)
                                       .decimals("y", st.hole.y, 0)
                                       .decimals("w", st.hole.width, 0)
                                       .decimals("h", st.hole.height, 0);
      start = core::OpsFields()
                  .flag("stitched", true)
                  .number("stamp", st.stamp)
                  .raw("step", "0.34")
                  .raw("hole", "{" + hole.str() + "}")
                  .raw("origin", point_json({st.origin_x, st.origin_y}));
    }
  }
  log("auto-start", start);
  active_.store(true);
  const std::int64_t now = now_ms();
  input_after_ms_.store(now < 0 ? 0 : now + kInputGrace.count());
  if (ports_.notify_long_auto) ports_.notify_long_auto(true);
  input_seen_.store(kNoInput);
  if (!watching()) {
    auto watch = ports_.watch_input ? ports_.watch_input([this](platform::RawInput kind) { input(kind); })
                                    : Result<std::unique_ptr<platform::InputWatch>>(fail("no input watch"));
    if (watch) {
      std::lock_guard lock(watch_mutex_);
      watch_ = std::move(*watch);
    }
    log("auto-input", core::OpsFields().text("hook", watch ? "ok" : "failed"));
  }
  if (ports_.suspend_pass) ports_.suspend_pass();
  spawn();
}

void AutoScroll::spawn() {
  if (thread_running_.exchange(true)) {
    log("auto-skip", core::OpsFields().text("why", "watch already running"));
    return;
  }
  if (!ports_.start_thread || !ports_.start_thread([this] { run(); })) thread_running_.store(false);
}

void AutoScroll::end_watch() {
  std::unique_ptr<platform::InputWatch> watch;
  {
    std::lock_guard lock(watch_mutex_);
    watch = std::move(watch_);
  }
  // Destroyed outside the lock: it waits for the watch thread, whose callback never takes this lock.
  watch.reset();
}

void AutoScroll::stop_auto_scroll() {
  active_.store(false);
  end_watch();
  input_seen_.store(kNoInput);
  if (ports_.notify_long_auto) ports_.notify_long_auto(false);
  if (ports_.apply_pass) ports_.apply_pass();
}

void AutoScroll::end_with_session() {
  active_.store(false);
  end_watch();
  input_seen_.store(kNoInput);
}

void AutoScroll::own_wheel(bool turning) {
  // While it turns, the wheel is ours however long that takes; after it, for as long as its events
  // may still be on their way.
  own_wheel_until_ms_.store(turning ? std::numeric_limits<std::int64_t>::max() : now_ms() + kOwnWheelWindow.count());
}

void AutoScroll::input(platform::RawInput kind) {
  if (!active_.load()) return;
  // Only the first input since the last look is kept: it is the one that stops the scrolling.
  const auto seen = [this, kind] {
    int none = kNoInput;
    input_seen_.compare_exchange_strong(none, static_cast<int>(kind));
  };
  switch (kind) {
    case platform::RawInput::Key:
    case platform::RawInput::EnterKey:
    case platform::RawInput::EscapeKey: seen(); return;
    case platform::RawInput::Wheel:
      // The wheel this program turned over the target (for an application without scroll bars of
      // its own) is not the user's.
      if (now_ms() < own_wheel_until_ms_.load()) return;
      seen();
      return;
    case platform::RawInput::LeftPress: {
      const std::int64_t after = input_after_ms_.load(), now = now_ms();
      if (after != 0 && (now < 0 || now < after)) return;
      const auto click = ports_.click_check ? ports_.click_check() : std::nullopt;
      if (!click) {
        seen();
        return;
      }
      log("auto-click", core::OpsFields().raw("at", point_json(click->first)).flag("stops", click->second));
      if (click->second) seen();
      return;
    }
    case platform::RawInput::OtherPress: return;
  }
}

std::optional<platform::RawInput> AutoScroll::take_counted_input() {
  const int seen = input_seen_.exchange(kNoInput);
  if (seen == kNoInput) return std::nullopt;
  const std::int64_t after = input_after_ms_.load();
  if (after != 0) {
    const std::int64_t now = now_ms();
    if (now < 0 || now < after) return std::nullopt;
  }
  return static_cast<platform::RawInput>(seen);
}

void AutoScroll::stop_on_input(platform::RawInput kind) {
  log("auto-stop", core::OpsFields().text("why", "user-input"));
  if (ports_.notify_stopped_by_input) ports_.notify_stopped_by_input(page_key_name(kind));
  stop_auto_scroll();
}

AutoScroll::Check AutoScroll::input_check() {
  const std::optional<platform::RawInput> seen = take_counted_input();
  if (!seen) return Check::Go;
  stop_on_input(*seen);
  return Check::Stop;
}

void AutoScroll::terminal(const std::string& message) {
  log("auto-stop", core::OpsFields().text("why", message));
  session_.notify_progress(message);
  stop_auto_scroll();
}

std::optional<RgbaImage> AutoScroll::grab_changed(const RgbaImage& previous, const LogicalRect& at,
                                                  std::chrono::milliseconds patience, bool& ended) {
  const auto grab = [&] { return ports_.grab(at.x, at.y, at.width, at.height); };
  auto next = grab();
  for (std::chrono::milliseconds waited{0}; next && waited < patience && !frames_differ(previous, *next); waited += kExtraSettle) {
    ports_.sleep(kExtraSettle);
    if (input_check() == Check::Stop || !active_.load()) {
      ended = true;
      return std::nullopt;
    }
    next = grab();
  }
  if (!next) return std::nullopt;
  return std::move(*next);
}

void AutoScroll::run() {
  struct Exit {
    AutoScroll& self;
    ~Exit() {
      self.thread_running_.store(false);
      // A `set_long_auto` on that came while this run was ending found it still running.
      if (self.active_.load()) {
        self.spawn();
        return;
      }
      // No step can follow this line until the scrolling is turned on again: what tells a stop that held
      // from one that let the page scroll on.
      self.log("auto-end", core::OpsFields());
    }
  } exit{*this};
  AutoTuning tuning;
  std::optional<ScrollLock> lock;
  std::optional<RgbaImage> previous;
  bool first = true;
  while (active_.load()) {
    if (input_check() == Check::Stop) return;
    const bool first_cycle = std::exchange(first, false);
    std::uint64_t stamp = 0;
    LogicalRect rect;  // the grab rectangle on the desktop
    bool stopped = false, horizontal = false;
    bool present = false;
    {
      auto guard = session_.state().lock();
      present = guard->has_value();
      if (present) {
        const StitchState& st = **guard;
        stamp = st.stamp;
        rect = {st.grab.x + st.origin_x, st.grab.y + st.origin_y, st.grab.width, st.grab.height};
        stopped = st.stopped;
        horizontal = st.horizontal;
      }
    }
    if (!present) {
      if (first_cycle) log("auto-skip", core::OpsFields().text("why", "no stitch state"));
      ports_.sleep(kNoStatePause);
      continue;
    }
    if (stopped) {
      stop_auto_scroll();
      return;
    }
    if (stamp != session_.current_stamp()) {
      if (first_cycle) log("auto-skip", core::OpsFields().text("why", "stale stamp"));
      continue;
    }
    if (!previous) {
      auto frame = ports_.grab(rect.x, rect.y, rect.width, rect.height);
      if (!frame) {
        ports_.sleep(kGrabFailedPause);
        continue;
      }
      previous = std::move(*frame);
    }
    const int dx = horizontal ? -2 : 0, dy = horizontal ? 0 : -2;
    const std::pair<double, double> centre = (ports_.target_point ? ports_.target_point() : std::nullopt)
                                                 .value_or(std::pair{rect.x + rect.width * 0.5, rect.y + rect.height * 0.5});
    const std::optional<std::uint32_t> pid = ports_.pid_under ? ports_.pid_under(centre) : std::nullopt;
    const Steady::time_point t0 = Steady::now();
    if (!lock) {
      auto locked = ports_.lock_target(centre, [this](bool turning) { own_wheel(turning); });
      if (!locked) {
        terminal(locked.error());
        return;
      }
      lock = std::move(*locked);
    }
    if (ports_.target_alive && !ports_.target_alive(*lock)) {
      terminal(kTargetGoneText);
      return;
    }
    auto stepped = lock->mover->step(!horizontal, tuning.fraction, horizontal ? rect.width : rect.height);
    if (!stepped) {
      terminal(stepped.error());
      return;
    }
    const std::string cursor = ports_.cursor_json ? ports_.cursor_json() : "null";
    log("auto-scroll", core::OpsFields()
                           .flag("vertical", !horizontal)
                           .decimals("step", tuning.fraction, 2)
                           .decimals("before", stepped->before, 1)
                           .decimals("after", stepped->after, 1)
                           .decimals("view", stepped->view, 1)
                           .flag("moved", stepped->moved)
                           .raw("cursor", cursor));
    log("auto-post", core::OpsFields()
                         .raw("at", point_json(centre))
                         .raw("pid", pid ? std::to_string(*pid) : "null")
                         .number("dx", dx)
                         .number("dy", dy)
                         .number("lines", 2)
                         .number("burst", 4)
                         .decimals("step", tuning.fraction, 2)
                         .number("scroll_ms", ms_since(t0)));
    const Steady::time_point t1 = Steady::now();
    ports_.sleep(kRepaintSettle);
    if (input_check() == Check::Stop || !active_.load()) return;
    bool ended = false;
    // A step that moved nothing is looked at once more; one that moved (or cannot tell) waits for the
    // repaint, the longer the more still frames came before it.
    const std::chrono::milliseconds patience = stepped->moved ? kRepaintPatience * (1 << std::min<std::uint32_t>(tuning.still, 2)) : kExtraSettle;
    std::optional<RgbaImage> frame = grab_changed(*previous, rect, patience, ended);
    if (ended) return;
    if (!frame) {
      previous.reset();
      continue;
    }
    log("auto-grab", core::OpsFields().number("ms", ms_since(t1)));
    if (!active_.load()) return;
    StitchStep step;
    bool stitched = false;
    {
      auto guard = session_.state().lock();
      if (guard->has_value() && (*guard)->stamp == stamp && !(*guard)->stopped) {
        step = stitch_step(**guard, *frame, false);
        stitched = true;
      }
    }
    if (!stitched) {
      previous.reset();
      continue;
    }
    if (step.progress.has_picture() || step.progress.notice) session_.send_progress(step.progress);
    log("auto-stitch", core::OpsFields()
                           .text("push", push_text(step.outcome.kind))
                           .number("still", tuning.still)
                           .number("misses", tuning.misses));
    const AutoVerdict verdict = adapt_tuning(tuning, step.outcome);
    if (verdict.stop) {
      if (verdict.notice) {
        log("auto-stop", core::OpsFields().text("why", *verdict.notice));
        session_.notify_progress(*verdict.notice);
      }
      stop_auto_scroll();
      return;
    }
    previous = std::move(*frame);
  }
}

}  // namespace tovenix::longcap
