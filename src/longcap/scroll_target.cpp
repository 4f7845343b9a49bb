#include "longcap/scroll_target.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/numeric.h"
#include "base/text.h"
#include "capture/capture_service.h"
#include "core/main_thread.h"
#include "core/ops_log.h"
#include "platform/accessibility.h"

namespace tovenix::longcap {
namespace {

constexpr int kMaxDescent = 24;
constexpr std::size_t kMaxChildren = 300;
constexpr std::chrono::seconds kLockBudget{3};
constexpr std::size_t kTraceWindows = 6;
// Wheel notches per share of the page. A toolkit scrolls some 10 to 15 % of a page per notch. The
// program cannot see when the application has finished a turn, so a frame may be grabbed before its
// repaint is complete and fail to line up; the steps are kept so small that two of them still overlap
// a selection shorter than the page, and the frame after such a miss lines up again.
constexpr double kNotchesPerPage = 4;

bool holds(const platform::ElementBounds& b, platform::ScreenPoint p) {
  return b.left < b.right && b.top < b.bottom && b.left <= p.x && p.x < b.right && b.top <= p.y && p.y < b.bottom;
}

bool window_holds(const platform::DesktopWindow& w, platform::ScreenPoint p) {
  return w.left <= p.x && p.x < w.right && w.top <= p.y && p.y < w.bottom;
}

std::string at_json(std::pair<double, double> centre) {
  return "[" + fixed_decimals(centre.first, 0) + "," + fixed_decimals(centre.second, 0) + "]";
}

// Moves the element's own scroll bar: positions are read as percent of the bar's range, and the view's
// share of the content from the bar's length (a scrolled pane's bar spans the view it scrolls).
// Each answer of the accessibility service has a short budget, which a loaded desktop can overrun
// while the application would scroll as well as ever: a bar that does not answer in time hands the
// rest of the run to the wheel (`fallback`), when there is one, rather than ending it.
class ElementMover final : public ScrollMover {
 public:
  ElementMover(std::unique_ptr<platform::ElementScroller> scroller, double scale, std::unique_ptr<ScrollMover> fallback)
      : scroller_(std::move(scroller)), scale_(scale), fallback_(std::move(fallback)) {}

  std::string_view way() const override { return on_fallback_ ? fallback_->way() : "element"; }

  std::expected<ScrollStepReport, std::string> step(bool vertical, double fraction, double grabbed) override {
    if (on_fallback_) return fallback_->step(vertical, fraction, grabbed);
    ScrollStepReport r;
    // Only the other axis scrolls: this one never moves, and the unchanged frames tell the end.
    if (!scroller_->scrolls(vertical)) return r;
    auto pos = scroller_->position(vertical);
    if (!pos) return fall_back(pos.error(), vertical, fraction, grabbed);
    const double range = pos->maximum - pos->minimum;
    if (!(range > 0)) {
      r.before = r.after = 0;
      return r;
    }
    r.before = (pos->value - pos->minimum) / range * 100;
    r.after = r.before;
    // The bar's units are the view's pixels as the application counts them, which a toolkit laid out
    // at a whole-number scale makes larger than physical ones: the bar's length and the selection are
    // measured in those.
    const double app_scale = pos->app_scale >= 1 ? pos->app_scale : 1;
    const double bar = pos->bar_length / app_scale;
    const double view = bar > 0 ? bar / (range + bar) * 100 : 0;
    r.view = view;
    // A step is a share of the view, and the next frame must still overlap the last one: a selection
    // shorter than the view bounds the step instead.
    const double shown = grabbed * scale_ / app_scale;
    const double bounded = shown > 0 && shown < bar ? shown / (range + bar) * 100 : view;
    const double v = std::min(100.0, std::max(0.0, bounded));
    const double amount = std::min(1.0, std::max(0.05, fraction)) * v;
    const bool take = r.before >= 0 && std::isfinite(fraction) && std::isfinite(r.before) && std::isfinite(bounded) &&
                      r.before < 100 && v < 100 && amount >= 0.01;
    if (!take) return r;
    const double target = std::min(r.before + amount, 100.0);
    if (Status set = scroller_->scroll_to(vertical, pos->minimum + target / 100 * range); !set) {
      return fall_back(set.error(), vertical, fraction, grabbed);
    }
    auto moved = scroller_->position(vertical);
    r.after = moved ? (moved->value - moved->minimum) / range * 100 : target;
    r.moved = std::fabs(r.after - r.before) > 0.01;
    return r;
  }

 private:
  std::expected<ScrollStepReport, std::string> fall_back(const std::string& why, bool vertical, double fraction,
                                                         double grabbed) {
    if (!fallback_) return std::unexpected(kUnreadableText);
    on_fallback_ = true;
    core::write_ops_event("auto-fallback", core::OpsFields().text("from", "element").text("to", fallback_->way()).text("why", why));
    return fallback_->step(vertical, fraction, grabbed);
  }

  std::unique_ptr<platform::ElementScroller> scroller_;
  double scale_;
  std::unique_ptr<ScrollMover> fallback_;
  bool on_fallback_ = false;
};

// The wheel over the point, for applications that show no scroll bars to the accessibility service.
class WheelMover final : public ScrollMover {
 public:
  WheelMover(core::App& app, std::uint64_t window, platform::ScreenPoint at, OwnWheel own_wheel)
      : app_(app), window_(window), at_(at), own_wheel_(std::move(own_wheel)) {}

  std::string_view way() const override { return "wheel"; }

  std::expected<ScrollStepReport, std::string> step(bool vertical, double fraction, double) override {
    const int notches = std::clamp(num::round_to<int>(fraction * kNotchesPerPage), 1, 32);
    if (own_wheel_) own_wheel_(true);
    Status turned = turn_wheel_through_overlay(app_, window_, at_, -notches, vertical);
    if (own_wheel_) own_wheel_(false);
    if (!turned) return std::unexpected(kUnreadableText);
    return ScrollStepReport{-1, -1, 0, true};
  }

 private:
  core::App& app_;
  std::uint64_t window_;
  platform::ScreenPoint at_;
  OwnWheel own_wheel_;
};

// The deepest element on the path down to the point that has scroll bars; `denied` when some
// element's bars could not be read.
std::unique_ptr<platform::ElementScroller> find_scroller(core::App& app, const platform::DesktopWindow& window,
                                                         platform::ScreenPoint at, bool& denied) {
  platform::Accessibility* service = app.platform.accessibility.get();
  if (!service) return nullptr;
  platform::WindowQuery query;
  query.window = window.handle;
  query.process_id = static_cast<std::int32_t>(window.process_id);
  query.frame = {window.left, window.top, window.right, window.bottom};
  query.deadline = std::chrono::steady_clock::now() + kLockBudget;
  query.child_limit = kMaxChildren;
  auto tree = service->open_window(query);
  if (!tree) return nullptr;
  auto node = (*tree)->window_element();
  if (!node) return nullptr;
  std::unique_ptr<platform::ElementScroller> found;
  const auto consider = [&](platform::ElementId id) {
    auto scroller = (*tree)->scroller(id);
    if (!scroller) {
      denied = true;
    } else if (*scroller) {
      found = std::move(*scroller);
    }
  };
  consider(node->element.id);
  for (int level = 0; level < kMaxDescent && node->children; ++level) {
    std::optional<platform::ElementInfo> hit;
    const std::size_t examined = std::min(node->children->size(), kMaxChildren);
    for (std::size_t i = 0; i < examined; ++i) {
      const platform::ElementInfo& c = (*node->children)[i];
      if (c.process_id == query.process_id && c.control && c.bounds && holds(*c.bounds, at)) hit = c;
    }
    if (!hit) break;
    consider(hit->id);
    node = (*tree)->expand(hit->id);
    if (!node) break;
  }
  return found;
}

// Window frames are physical pixels: the centre is tested in physical pixels too (in logical ones the
// diagnosis would name the wrong windows on a scaled monitor).
void describe_lock_failure(core::App& app, std::string_view message, std::pair<double, double> centre) {
  const platform::ScreenPoint at = physical_point(app, centre).value_or(
      platform::ScreenPoint{num::saturate<std::int32_t>(std::trunc(centre.first)), num::saturate<std::int32_t>(std::trunc(centre.second))});
  std::vector<platform::DesktopWindow> windows;
  if (app.platform.windows) windows = app.platform.windows->list_windows();
  std::size_t under = 0;
  std::string first = "none", trace;
  for (const platform::DesktopWindow& w : windows) {
    if (!window_holds(w, at)) continue;
    if (under == 0) first = "pid=" + std::to_string(w.process_id) + ",visible=true";
    if (under < kTraceWindows) trace += (under ? " > " : "") + ("pid=" + std::to_string(w.process_id) + "[PICK]");
    ++under;
  }
  trace += " overflows=" + std::to_string(windows.size());
  const std::string diag = "under=" + std::to_string(under) + ",ours=0,overlay=0,excluded=0,invisible=0,first=" + first;
  core::write_ops_event("auto-lock-failed", core::OpsFields()
                                                .raw("at", at_json(centre))
                                                .text("why", message)
                                                .text("diag", diag)
                                                .text("trace", trace)
                                                .raw("cursor", cursor_json(app)));
}

}  // namespace

double monitor_scale(core::App& app, std::pair<double, double> point) {
  platform::Display* display = app.platform.display.get();
  if (!display) return 1;
  const platform::ScreenPoint rough{num::round_to<std::int32_t>(point.first), num::round_to<std::int32_t>(point.second)};
  const std::optional<platform::MonitorRecord> monitor = platform::nearest_monitor(display->monitors(), rough);
  if (!monitor) return 1;
  return (monitor->dpi < 97 ? 96 : monitor->dpi) / 96.0;
}

std::optional<platform::ScreenPoint> physical_point(core::App& app, std::pair<double, double> point) {
  platform::Display* display = app.platform.display.get();
  if (!display) return std::nullopt;
  const platform::ScreenPoint rough{num::round_to<std::int32_t>(point.first), num::round_to<std::int32_t>(point.second)};
  if (!platform::nearest_monitor(display->monitors(), rough)) return std::nullopt;
  const double scale = monitor_scale(app, point);
  return platform::ScreenPoint{num::round_to<std::int32_t>(point.first * scale), num::round_to<std::int32_t>(point.second * scale)};
}

std::optional<platform::DesktopWindow> window_under_point(core::App& app, platform::ScreenPoint at) {
  if (!app.platform.windows) return std::nullopt;
  for (const platform::DesktopWindow& w : app.platform.windows->list_windows()) {
    if (window_holds(w, at)) return w;
  }
  return std::nullopt;
}

std::string cursor_json(core::App& app) {
  platform::Display* display = app.platform.display.get();
  const std::optional<platform::ScreenPoint> p = display ? display->pointer_position() : std::nullopt;
  if (!p) return "null";
  return "[" + std::to_string(p->x) + "," + std::to_string(p->y) + "]";
}

Status turn_wheel_through_overlay(core::App& app, std::uint64_t window, platform::ScreenPoint at, int notches, bool vertical) {
  auto turned = core::run_on_main_and_wait(app, [&app, window, at, notches, vertical]() -> Status {
    if (!app.platform.input) return fail("no input");
    capture::set_click_through_style(app, capture::kCaptureLabel, true);
    Status done = app.platform.input->turn_wheel(window, at, vertical ? notches : 0, vertical ? 0 : notches);
    capture::set_click_through_style(app, capture::kCaptureLabel, false);
    return done;
  });
  if (!turned) return fail(turned.error());
  return *turned;
}

std::expected<ScrollLock, std::string> lock_scroll_target(core::App& app, std::pair<double, double> centre,
                                                          OwnWheel own_wheel) {
  const auto failed = [&](const char* message) {
    describe_lock_failure(app, message, centre);
    return std::unexpected<std::string>(message);
  };
  const std::optional<platform::ScreenPoint> at = physical_point(app, centre);
  if (!at) return failed(kNoDisplayText);
  const std::optional<platform::DesktopWindow> window = window_under_point(app, *at);
  if (!window) return failed(kNoTargetText);
  bool denied = false;
  ScrollLock lock;
  lock.window = window->handle;
  lock.pid = window->process_id;
  std::unique_ptr<ScrollMover> wheel;
  if (app.platform.input) wheel = std::make_unique<WheelMover>(app, window->handle, *at, std::move(own_wheel));
  if (auto scroller = find_scroller(app, *window, *at, denied)) {
    lock.mover = std::make_unique<ElementMover>(std::move(scroller), monitor_scale(app, centre), std::move(wheel));
  } else if (wheel) {
    // Also where some element's bars could not be read (in time): the wheel scrolls the window all the
    // same.
    lock.mover = std::move(wheel);
  } else {
    return failed(denied ? kUnreadableText : kUnsupportedText);
  }
  core::write_ops_event("auto-lock", core::OpsFields()
                                         .raw("at", at_json(centre))
                                         .number("window", static_cast<std::int64_t>(lock.window))
                                         .number("pid", lock.pid)
                                         .raw("cursor", cursor_json(app))
                                         .text("via", lock.mover->way()));
  return lock;
}

bool target_alive(core::App& app, const ScrollLock& lock) {
  if (!app.platform.windows) return false;
  for (const platform::DesktopWindow& w : app.platform.windows->list_windows()) {
    if (w.handle == lock.window) return w.process_id == lock.pid;
  }
  return false;
}

}  // namespace tovenix::longcap
