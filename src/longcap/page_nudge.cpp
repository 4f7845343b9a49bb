/*
 * Turns an arrow key into a short wheel turn over the window beneath the capture overlay. The key
 * becomes a pair of notches, the session decides whether it goes now, and sending finds the hole's
 * centre, opens the overlay to input, turns the wheel and then settles the overlay's input state
 * again. Failures travel back up as a Status, and the sending step also empties the session's
 * waiting nudges.
 */
#include "longcap/page_nudge.h"

#include <cmath>

#include "base/numeric.h"
#include "capture/capture_service.h"
#include "longcap/longcap_state.h"
#include "core/ops_log.h"
#include "longcap/scroll_pass.h"
#include "longcap/scroll_target.h"

namespace tovenix::longcap {
namespace {

Status turn_wheel_under(core::App& app, std::pair<double, double> point, int dx, int dy) {
  if (dx == 0 && dy == 0) return {};
  // Window frames are in physical pixels, so the logical point is converted before the lookup.
  const std::optional<platform::ScreenPoint> at = physical_point(app, point);
  if (!at) return fail(kNoDisplayText);
  const std::optional<platform::DesktopWindow> window = window_under_point(app, *at);
  if (!window || !app.platform.input) return fail("No window under the selection can be scrolled.");
  // The platform call takes dy before dx, the reverse of this function's own order.
  if (Status turned = app.platform.input->turn_wheel(window->handle, *at, dy, dx); !turned)
    return fail("Could not scroll the window under the selection: " + turned.error());
  return {};
}

}  // namespace

std::optional<std::pair<int, int>> nudge_amount(bool vertical, std::string_view key) {
  // On a vertical capture ArrowDown gives {0, -3}, while ArrowLeft matches nothing and the caller
  // treats it as a successful no-op.
  if (vertical && key == "ArrowUp") return std::pair{0, kNudgeNotches};
  if (vertical && key == "ArrowDown") return std::pair{0, -kNudgeNotches};
  if (!vertical && key == "ArrowLeft") return std::pair{kNudgeNotches, 0};
  if (!vertical && key == "ArrowRight") return std::pair{-kNudgeNotches, 0};
  return std::nullopt;
}

std::optional<std::pair<double, double>> scroll_target_point(core::App& app, LongSession& session) {
  auto stitch = session.state().lock();
  if (stitch->has_value()) {
    const StitchState& st = **stitch;
    // With hole.x 100, origin_x 1920 and width 400, the centre's x is 2220.
    return std::pair{st.hole.x + st.origin_x + st.hole.width * 0.5, st.hole.y + st.origin_y + st.hole.height * 0.5};
  }
  // Taken while the stitch state is still locked, so code that needs both must lock in this order.
  auto scroll = app.data.longcap.scroll.pass.lock();
  if (!scroll->has_value()) return std::nullopt;
  std::optional<LogicalPoint> origin;
  if (app.platform.shell && app.platform.shell->has_window(capture::kCaptureLabel)) origin = capture::read_overlay_target(app);
  const StageRect& hole = (*scroll)->hole;
  return std::pair{hole.x + (origin ? origin->x : 0) + hole.width * 0.5, hole.y + (origin ? origin->y : 0) + hole.height * 0.5};
}

Status scroll_window_under_point(core::App& app, std::pair<double, double> point, int dx, int dy) {
  platform::WebviewShell* shell = app.platform.shell.get();
  if (!shell || !shell->has_window(capture::kCaptureLabel)) return fail("The capture window is not available.");
  capture::set_click_through_style(app, capture::kCaptureLabel, true);
  bool hole_on = false;
  {
    // The inner block releases this lock before the pass is applied below, which locks the same
    // state itself.
    auto scroll = app.data.longcap.scroll.pass.lock();
    if (scroll->has_value()) {
      (*scroll)->through = LongScrollPass::Through::On;
      hole_on = true;
    }
  }
  // The result is kept rather than returned at once, so the overlay's input state is settled after
  // a failed turn too.
  Status result = turn_wheel_under(app, point, dx, dy);
  if (hole_on) {
    apply_long_scroll_pass_on_main(app);
  } else {
    // Without a scroll hole nothing would make the overlay take input again, and every later click
    // would fall through a capture that is still on the screen.
    capture::set_click_through_style(app, capture::kCaptureLabel, false);
  }
  return result;
}

Status send_nudge(core::App& app, LongSession& session, std::pair<int, int> amount) {
  const std::optional<std::pair<double, double>> point = scroll_target_point(app, session);
  Status scrolled = point ? scroll_window_under_point(app, *point, amount.first, amount.second)
                          : Status(std::unexpect, kAreaNotReadyText);
  if (!scrolled) {
    // Nudges still waiting would aim at the same target, so they go with the failed one.
    session.drop_nudges();
    core::write_ops_event("scroll-failed", core::OpsFields().text("why", scrolled.error()));
  }
  return scrolled;
}

Status nudge_long_page(core::App& app, LongSession& session, bool vertical, std::string_view key) {
  const std::optional<std::pair<int, int>> amount = nudge_amount(vertical, key);
  if (!amount) return {};
  // A nudge that waits for the page to settle is sent by the stitch loop later; the page ignores the
  // reply either way.
  if (!session.nudge_now(*amount)) return {};
  return send_nudge(app, session, *amount);
}

}  // namespace tovenix::longcap
