/*
 * Binds the update command names to their handlers, giving each of them the same service.
 */
#include "settings/update_commands.h"

#include <string_view>
#include <utility>

namespace tovenix::settings {

Status add_update_commands(core::CommandRegistry& registry, UpdateService& service) {
  using Handler = Result<core::Reply> (*)(core::CommandContext&, UpdateService&);
  const std::pair<std::string_view, Handler> commands[] = {
      {"check_for_updates", &check_for_updates},
      {"update_panel_state", &update_panel_state},
      {"open_update_panel", &open_update_panel},
      {"confirm_update_download", &confirm_update_download},
      {"cancel_update_download", &cancel_update_download},
      {"dismiss_update_panel", &dismiss_update_panel},
      {"confirm_update_install", &confirm_update_install},
  };
  for (const auto& [name, handler] : commands) {
    // The service is captured by reference and must outlive the registered commands; the handler
    // pointer is copied, since the table is gone once this function returns.
    auto added = registry.add(name, [&service, handler](core::CommandContext& ctx) { return handler(ctx, service); });
    // The first refusal ends the loop, and names added before it are not taken back here.
    if (!added) return added;
  }
  return {};
}

}  // namespace tovenix::settings
