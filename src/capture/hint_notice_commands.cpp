#include "capture/hint_notice_commands.h"

#include "base/panic.h"
#include "capture/hints.h"
#include "capture/notices.h"
#include "core/main_thread.h"

namespace tovenix::capture {

Status add_hint_and_notice_commands(core::CommandRegistry& registry) {
  if (auto added = registry.add("current_hint", [](core::CommandContext& ctx) {
        return core::respond_optional_string(ctx.app.data.hint.get());
      });
      !added) {
    return added;
  }
  if (auto added = registry.add("current_notice", [](core::CommandContext& ctx) -> Result<core::Reply> {
        const std::optional<Notice> notice = ctx.app.data.notice.get();
        return notice ? core::Reply::json(notice_json(*notice)) : core::Reply::null();
      });
      !added) {
    return added;
  }
  // Always null: a hide that times out or is dropped has nothing the page could act on.
  return registry.add("dismiss_notice", [](core::CommandContext& ctx) -> Result<core::Reply> {
    core::App& app = ctx.app;
    (void)core::run_on_main_and_wait(app, [&app] { hide_notice(app); });
    return core::Reply::null();
  });
}

void install_hints_and_notices(core::App& app) {
  app.services.show_hint = [](core::App& target, std::string message) { show_hint(target, std::move(message)); };
  app.services.show_notice = [](core::App& target, Notice notice) { show_notice(target, std::move(notice)); };
  if (auto added = add_hint_and_notice_commands(core::command_registry()); !added) {
    panic("hint and notice commands: " + added.error());
  }
}

}  // namespace tovenix::capture
