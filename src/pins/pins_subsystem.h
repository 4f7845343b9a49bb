#pragma once
// The working pins behind `App::pins`: what the core asks of pins (the tray items, the shortcuts, the
// exit key, the click-through lookup), on the pins' own running values.

#include "pins/pin_service.h"
#include "pins/pins_context.h"

namespace tovenix::pins {

class PinsSubsystem final : public PinService {
 public:
  explicit PinsSubsystem(core::App& app) : ctx_(app) {}

  PinsContext& context() { return ctx_; }

  bool built() const override { return true; }
  void start_pin_from_clipboard() override;
  void start_restore_last_pin() override;
  void close_all_pins_on_main(std::size_t count) override;
  Status set_pins_visible(bool hide) override;
  void handle_click_through_shortcut(bool pressed) override;
  std::size_t open_pin_count() const override;
  bool pins_hidden() const override;
  bool has_restorable_pin() const override;
  bool any_click_through() const override;
  void wait_until_settled() override;

 private:
  PinsContext ctx_;
};

}  // namespace tovenix::pins
