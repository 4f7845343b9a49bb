#include "docs/install.h"

#include <memory>

#include "base/panic.h"
#include "docs/docs_commands.h"
#include "docs/docs_host.h"

namespace tovenix::docs {

void install(core::App& app, core::CommandRegistry& registry) {
  // The licence file travels with the program, in the folder that holds the executable.
  auto host = std::make_unique<DocsHost>(app, app.platform.folders ? app.platform.folders->executable_dir() : std::nullopt);
  if (auto added = add_docs_commands(registry, *host); !added) {
    panic("the document commands do not match the command table: " + added.error());
  }
  app.docs = std::move(host);
}

}  // namespace tovenix::docs
