#pragma once
// What long capture tells the capture overlay's page beyond its progress: whether automatic scrolling
// runs ("long-auto").

namespace tovenix::core {
class App;
}

namespace tovenix::longcap {

// Sends "long-auto" with `on` to the overlay. An event for a window that does not exist reaches nobody,
// so no look for the window is needed (which the shell answers only on the main thread). Any thread.
void emit_long_auto(core::App& app, bool on);

}  // namespace tovenix::longcap
