#include "docs/install.h"

#include "base/panic.h"
#include "docs/docs_commands.h"
#include "docs/docs_host.h"

namespace tovenix::docs {

void install(core::App& app, core::CommandRegistry& registry) {
  // The licence file travels with the program, in the folder that holds the executable.
  auto& host = *new DocsHost(app, app.platform.folders ? app.platform.folders->executable_dir() : std::nullopt);
  if (auto added = add_docs_commands(registry, host); !added) {
    panic("the document commands do not match the command table: " + added.error());
  }
  app.services.show_tour_window_on_main = [&host](core::App&) { host.show_tour_window_on_main(); };
  app.services.show_user_guide_window_on_main = [&host](core::App&, std::optional<std::string> source) {
    host.show_user_guide_window_on_main(std::move(source));
  };
}

}  // namespace tovenix::docs
