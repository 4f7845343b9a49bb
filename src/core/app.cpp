/*
 * Keeps one process-wide pointer to the application; the getter returns null until set.
 */
#include "core/app.h"

namespace tovenix::core {
namespace {
WriteOnce<App*> shared_app_handle;
}

void set_shared_app(App& app) { shared_app_handle.set(&app); }

App* shared_app() {
  App* const* app = shared_app_handle.get();
  return app ? *app : nullptr;
}

}  // namespace tovenix::core
