#include "core/startup.h"

#include <cstdio>
#include <string>

#include "base/panic.h"
#include "base/thread.h"
#include "core/dispatcher.h"
#include "core/main_thread.h"
#include "core/ops_fields.h"
#include "core/ops_log.h"
#include "core/setup.h"
#include "frontend/window_labels.h"
#include "frontend/compiled_config.h"
#include "frontend/shell_commands.h"

namespace tovenix::core {
namespace {

void install_panic_report(const platform::Folders& folders) {
  configure_ops_log(ops_log_places(folders));
  set_panic_hook(&report_panic);
  install_terminate_report();
}

// Returns true when this launch may go on (it is the first instance, or it runs unguarded).
bool claim_single_instance(platform::SingleInstance& single_instance) {
  auto claim = single_instance.claim();
  if (!claim) {
    write_ops_event("single-instance", OpsFields().text("action", "claim").flag("ok", false).text("error", claim.error()));
    return true;
  }
  if (*claim == platform::SingleInstance::Claim::First) return true;
  // Report what really happened: a signal that never reached the first instance is not "forwarded".
  bool forwarded = single_instance.forward_activation();
  write_ops_event("single-instance", OpsFields().text("action", "duplicate").flag("forwarded", forwarded));
  return false;
}

// Builds the compiled-in configuration on a thread of its own with a large stack. A panic there ends
// the process with code 101.
frontend::AppContext build_context_on_startup_thread() {
  std::optional<frontend::AppContext> context;
  auto thread = spawn_thread([&] { context = frontend::build_app_context(frontend::embedded_assets()); },
                             kStartupStackSize);
  if (!thread) panic("unable to create thread with 8MiB stack");
  if (!thread->join() || !context) {
    std::fputs("[tovenix] building the compiled-in application configuration panicked\n", stderr);
    std::fflush(stderr);
    std::_Exit(kConfigPanicExitCode);
  }
  return std::move(*context);
}

// Hands the shell the page, the file scope and the command handler. Every window is created later, by
// code; closing the last one asks for an exit without a code, which is refused.
void start_shell(App& app, const frontend::AppContext& context) {
  platform::WebviewShell* shell = app.platform.shell.get();
  if (!shell) panic("building the application failed: no display to show windows on");
  auto commands = [&app](platform::CommandCall call, platform::Responder respond) {
    dispatch_command(app, std::move(call), std::move(respond));
  };
  auto started = shell->start(frontend::make_shell_setup(context, *app.platform.folders, *shell, commands,
                                                         [&app] { on_exit_requested(app, std::nullopt); }));
  if (!started) panic("building the application failed: " + started.error());
}

}  // namespace

int run(platform::Platform& platform, const SubsystemInstaller& install_subsystems) {
  install_panic_report(*platform.folders);
  // X11 has no per-process DPI awareness switch: monitors report their scale through the display service.
  if (!claim_single_instance(*platform.single_instance)) return 0;
  if (platform.connect_desktop) platform.connect_desktop(platform);

  // The runtime and the state live for the rest of the process: detached threads (the activation
  // listener, workers of later subsystems) may read them until the process ends, so they are never freed.
  auto& tasks = *new TaskRuntime();
  auto& app = *new App(platform, tasks);
  // The thread that runs the loop is the main thread from here on, so work it asks to run on the main
  // thread before set-up runs at once instead of waiting on itself.
  app.main_thread_id.set(std::this_thread::get_id());

  const auto& context = *new frontend::AppContext(build_context_on_startup_thread());
  if (install_subsystems) install_subsystems(app);
  start_shell(app, context);

  platform::MainLoop& loop = *platform.main_loop;
  loop.on_termination_request([&app] { request_exit(app, 0); });
  auto posted = loop.post([&app, &context, &loop] {
    if (auto done = setup_app(app, context); !done) {
      run_guarded([&] { panic("Failed to setup app: " + done.error()); });
      loop.quit(kSetupFailedExitCode);
    }
  });
  if (!posted) panic("building the application failed: " + posted.error());
  return loop.run();
}

bool on_exit_requested(App& app, std::optional<int> code) {
  if (!code) {
    write_ops_event("quit", OpsFields().text("stage", "exit-requested").flag("blocked", true));
    return false;
  }
  app.quitting.exchange(true);
  write_ops_event("quit", OpsFields().text("stage", "exit-requested").flag("blocked", false).number("code", *code));
  return true;
}

void request_exit(App& app, int code) {
  app.quitting.exchange(true);
  if (on_exit_requested(app, code)) app.platform.main_loop->quit(code);
}

void start_activation_listener(App& app) {
  // The channel is opened here, on the main thread, so an activation sent right after set-up is
  // already received; the thread only waits on it.
  auto channel = app.platform.single_instance->open_activation_channel();
  if (!channel) return;
  std::shared_ptr<platform::ActivationChannel> shared(std::move(*channel));
  spawn_detached([&app, shared] { run_activation_listener(app, *shared); });
}

void run_activation_listener(App& app, platform::ActivationChannel& channel) {
  while (channel.wait()) {
    (void)app.platform.main_loop->post([&app] { activate_capture_window(app); });
  }
}

void activate_capture_window(App& app) {
  // Only keyboard focus: the window is neither shown nor moved.
  platform::WebviewShell& shell = *app.platform.shell;
  if (shell.has_window(frontend::labels::kCapture)) (void)shell.give_keyboard_focus(frontend::labels::kCapture);
  write_ops_event("single-instance", OpsFields().text("action", "activate"));
}

}  // namespace tovenix::core
