#pragma once
// What every pin operation works with: the application (its platform, managed state and task runtime)
// and the pins' own process-wide values. One per process, made when the subsystem is installed.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "core/app.h"
#include "pins/pin_state.h"

namespace tovenix::pins {

inline constexpr std::string_view kPinClosedText = "That pin is already closed.";
inline constexpr std::string_view kPinIsTextText = "This pin is text, not a picture.";

struct PinsContext {
  explicit PinsContext(core::App& app) : app(app) {}
  PinsContext(const PinsContext&) = delete;
  PinsContext& operator=(const PinsContext&) = delete;

  core::App& app;
  PinsRuntime runtime;

  platform::WebviewShell* shell() const { return app.platform.shell.get(); }
  platform::WindowBackdrop* backdrop() const { return app.platform.backdrop.get(); }
  SteadyTime now() const;
};

// Runs `change` on the first record with the label while "pins" is held and returns its result;
// "That pin is already closed." when there is none.
template <class F>
auto with_pin(PinsContext& ctx, std::string_view label, F change) -> Result<std::invoke_result_t<F&, PinRecord&>> {
  auto pins = ctx.app.data.pins.pins.lock();
  for (PinRecord& pin : *pins) {
    if (pin.label == label) {
      if constexpr (std::is_void_v<std::invoke_result_t<F&, PinRecord&>>) {
        change(pin);
        return {};
      } else {
        return change(pin);
      }
    }
  }
  return std::unexpected(std::string(kPinClosedText));
}

// Removes every record with the label; the others keep their order.
void remove_pin_record(PinsContext& ctx, std::string_view label);

// Whether a record with the label exists now.
bool pin_exists(PinsContext& ctx, std::string_view label);

// Stores the frame of the first record with the label; an unknown label changes nothing.
void store_pin_frame(PinsContext& ctx, std::string_view label, const PinFrame& frame);

// Sets the pin's companion hold deadline to now + 0.4 s (creating its entry when needed).
void stamp_companion_hold(PinsContext& ctx, std::string_view label);

}  // namespace tovenix::pins
