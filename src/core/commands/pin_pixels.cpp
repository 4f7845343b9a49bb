#include <algorithm>

#include "core/app.h"
#include "core/command_table.h"
#include "core/commands/dispatcher_commands.h"

namespace tovenix::core {

Result<Reply> pin_pixels(CommandContext& ctx, std::string label) {
  auto pins = ctx.app.data.pins.pins.lock();
  auto pin = std::ranges::find_if(*pins, [&](const pins::PinRecord& record) { return record.label == label; });
  if (pin == pins->end()) return fail(kPinClosedError);
  if (!ctx.app.pins->built()) return fail(not_available_error("pin_pixels"));
  std::optional<std::string_view> png = ctx.app.pins->picture_png(*pin);
  if (!png) return fail(kPinIsTextError);
  // The copy is made under the lock; the reply carries it after the lock is gone.
  return Reply::bytes(std::string(*png));
}

}  // namespace tovenix::core
