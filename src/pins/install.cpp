#include "pins/install.h"

#include "base/panic.h"
#include "pins/click_through.h"
#include "pins/pin_creation.h"
#include "pins/pin_lifecycle.h"
#include "pins/pins_commands.h"

namespace tovenix::pins {

PinsContext& install(core::App& app, core::CommandRegistry& registry) {
  // One per process: windows' event handlers and timers keep a reference to it.
  auto& ctx = *new PinsContext(app);
  if (auto added = add_pin_commands(registry, ctx); !added) panic("pin commands: " + added.error());

  core::SubsystemServices& services = app.services;
  services.pin_from_clipboard = [&ctx](core::App&) { pin_from_clipboard(ctx); };
  services.restore_last_pin = [&ctx](core::App&) { restore_last_pin(ctx); };
  services.close_all_pins_on_main = [&ctx](core::App&, std::size_t count) { close_all_pins_on_main(ctx, count); };
  services.set_pins_visible = [&ctx](core::App&, bool hide) { return set_pins_visible(ctx, hide); };
  services.handle_click_through_shortcut = [&ctx](core::App&, bool pressed) {
    handle_click_through_shortcut(ctx, pressed);
  };
  services.pin_is_click_through = [](const PinRecord& pin) { return pin.clickThrough; };
  services.picture_pin_png = [](const PinRecord& pin) -> std::optional<std::string_view> {
    const auto* picture = std::get_if<PinPicture>(&pin.content);
    if (!picture || !picture->png) return std::nullopt;
    return std::string_view(*picture->png);
  };
  return ctx;
}

}  // namespace tovenix::pins
