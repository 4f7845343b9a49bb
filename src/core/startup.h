#pragma once
// The process body: single instance, managed state, the start-up thread, the main loop and the rules
// for exit requests.

#include <functional>
#include <optional>

#include "core/app.h"

namespace tovenix::core {

inline constexpr int kConfigPanicExitCode = 101;
inline constexpr int kSetupFailedExitCode = 101;

// Puts the subsystems above the core into the application (see main.cpp: each subsystem's install()).
using SubsystemInstaller = std::function<void(App&)>;

// Runs the program on `platform`; returns the process's exit code (0 for a second launch).
int run(platform::Platform& platform, const SubsystemInstaller& install_subsystems = {});

// Decides an exit request: one with a code (the program's own quit) is granted and sets `quitting`;
// one without (the shell's, when its last window closed) is refused. Returns whether it was granted.
bool on_exit_requested(App& app, std::optional<int> code);

// The program's own way out (the tray's quit, the session's SIGTERM): asks for an exit with `code` and
// ends the main loop when it is granted.
void request_exit(App& app, int code);

// Opens the activation channel and starts the listener thread on it; without a channel, later
// launches are still refused but no longer reach this one.
void start_activation_listener(App& app);

// Body of the activation listener thread: each activation posts `activate_capture_window`.
void run_activation_listener(App& app, platform::ActivationChannel& channel);

// Main-thread work for each activation from a later launch.
void activate_capture_window(App& app);

}  // namespace tovenix::core
