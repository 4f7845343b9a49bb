#pragma once
// Puts the documents, the welcome tour and the user guide into an assembled application.

#include <filesystem>
#include <optional>

#include "core/app.h"
#include "core/dispatcher.h"

namespace tovenix::docs {

// The folder that holds licenses/THIRD-PARTY-LICENSES.txt for a program in `executable_dir`: that folder
// itself in the build tree, `<prefix>/share/tovenix` once installed with `cmake --install`; none when
// neither holds the file.
std::optional<std::filesystem::path> find_resource_folder(const std::filesystem::path& executable_dir);

// Attaches the document, tour and guide commands to `registry` and makes `app.docs` the working
// subsystem (the tour at start-up, the tray's help items). Called once, before the shell starts.
void install(core::App& app, core::CommandRegistry& registry);

}  // namespace tovenix::docs
