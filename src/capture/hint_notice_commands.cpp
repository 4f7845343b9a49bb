/*
 * Answers the page's questions about the stored hint and notice and lets it dismiss the notice.
 * The two readers look only at the shared capture state; the dismissal waits for the main thread,
 * where the window is hidden.
 */
#include "capture/hint_notice_commands.h"

#include "base/panic.h"
#include "capture/hints.h"
#include "capture/notices.h"
#include "core/main_thread.h"

namespace tovenix::capture {

namespace {

Result<core::Reply> current_hint(core::CommandContext& ctx) {
  return core::respond_optional_string(ctx.app.data.capture.hint.get());
}

Result<core::Reply> current_notice(core::CommandContext& ctx) {
  // Copied out once, so the test and the JSON see the same notice even if another thread replaces
  // it.
  const std::optional<Notice> notice = ctx.app.data.capture.notice.get();
  return notice ? core::Reply::json(notice_json(*notice)) : core::Reply::null();
}

// Always null: a hide that times out or is dropped has nothing the page could act on.
Result<core::Reply> dismiss_notice(core::CommandContext& ctx) {
  core::App& app = ctx.app;
  (void)core::run_on_main_and_wait(app, [&app] { hide_notice(app); });
  return core::Reply::null();
}

}  // namespace

Status add_hint_and_notice_commands(core::CommandRegistry& registry) {
  return core::all_added({registry.add("current_hint", &current_hint), registry.add("current_notice", &current_notice),
                          registry.add("dismiss_notice", &dismiss_notice)});
}

}  // namespace tovenix::capture
