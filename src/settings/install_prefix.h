#pragma once
// Where this program is installed, as an update needs it: the prefix of a `cmake --install`, which the
// installer writes again. Only an executable at `<prefix>/bin/tovenix` has one, and only a prefix this
// user may write can be updated: a program run from its build tree, or installed for the whole system,
// keeps running as it is, and is told so before anything is downloaded.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/app.h"

namespace tovenix::settings {

// Why a prefix cannot be updated: `reason` is one of the panel texts (the page shows it in the user's
// language), `detail` names the place for the log.
struct PrefixRefusal {
  std::string_view reason;
  std::string detail;
};

std::expected<std::filesystem::path, PrefixRefusal> updatable_install_prefix(core::App& app);

}  // namespace tovenix::settings
