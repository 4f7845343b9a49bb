/*
 * Finds the resource folder, builds the DocsHost, registers its commands and only then gives the
 * host to the application. The handlers refer to the host object itself, so moving the unique_ptr
 * at the end leaves their reference valid.
 */
#include "docs/install.h"

#include <memory>

#include "base/panic.h"
#include "docs/docs_commands.h"
#include "docs/docs_host.h"

namespace tovenix::docs {

std::optional<std::filesystem::path> find_resource_folder(const std::filesystem::path& executable_dir) {
  const std::filesystem::path places[] = {executable_dir, executable_dir.parent_path() / "share" / "tovenix"};
  for (const auto& place : places) {
    std::error_code error;
    // With the error_code overload, a place that cannot be examined counts as a miss instead of
    // throwing.
    if (std::filesystem::is_regular_file(place / "licenses" / "THIRD-PARTY-LICENSES.txt", error)) return place;
  }
  return std::nullopt;
}

void install(core::App& app, core::CommandRegistry& registry) {
  std::optional<std::filesystem::path> exe_dir = app.platform.folders ? app.platform.folders->executable_dir() : std::nullopt;
  auto host = std::make_unique<DocsHost>(app, exe_dir ? find_resource_folder(*exe_dir) : std::nullopt);
  if (auto added = add_docs_commands(registry, *host); !added) {
    panic("the document commands do not match the command table: " + added.error());
  }
  app.docs = std::move(host);
}

}  // namespace tovenix::docs
