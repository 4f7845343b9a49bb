/*
 * Runs work inline or queues it; success off the main thread means only queued.
 */
#include "core/main_thread.h"

namespace tovenix::core {

Status run_on_main(App& app, std::function<void()> work) {
  if (app.on_main_thread()) {
    work();
    return {};
  }
  return app.platform.main_loop->post(std::move(work));
}

}  // namespace tovenix::core
