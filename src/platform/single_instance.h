#pragma once
// One host per user session: the first launch holds a guard for its lifetime; later launches forward an
// activation request to it.

#include <memory>
#include <string_view>

#include "base/result.h"

namespace tovenix::platform {

inline constexpr std::string_view kNotGuardHolder = "this launch does not hold the single-instance guard";

// The first instance's end of the activation channel.
class ActivationChannel {
 public:
  virtual ~ActivationChannel() = default;
  // Blocks until a later launch asks for activation; an error means the channel is broken for good.
  virtual Status wait() = 0;
};

class SingleInstance {
 public:
  enum class Claim { First, AlreadyRunning };

  virtual ~SingleInstance() = default;

  // Claims the session's guard. `First`: held until the process ends. `AlreadyRunning`: another
  // instance holds it. An error: the guard could not be created (the launch may go on unguarded).
  virtual Result<Claim> claim() = 0;

  // From a later launch: asks the running instance to come forward. True only when it received it.
  virtual bool forward_activation() = 0;

  // Opens (creating it if needed) the channel activations arrive on. Only the launch that holds the
  // guard may: any other would take the channel away from the instance that does.
  virtual Result<std::unique_ptr<ActivationChannel>> open_activation_channel() = 0;
};

}  // namespace tovenix::platform
