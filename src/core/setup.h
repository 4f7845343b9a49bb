#pragma once
// The set-up step: runs once on the main thread when the loop is ready, before any window exists.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "core/app.h"
#include "core/prefs.h"
#include "frontend/compiled_config.h"

namespace tovenix::core {

Status setup_app(App& app, const frontend::AppContext& context);

// settings.conf in the per-user configuration folder named after the application identifier.
std::optional<std::filesystem::path> settings_path(const platform::Folders& folders,
                                                   const frontend::CompiledConfig& config);

// The one-line summary the "prefs" log line carries ("version=4 launchAtLogin=false ...").
std::string summarize_prefs(const Prefs& prefs);

// The host of an address ("https://host:443/path" -> "host"); empty when it has none.
std::string url_host(std::string_view url);

// Starts the update checker thread (detached) with the application handle.
void spawn_update_checker(App& app);

}  // namespace tovenix::core
