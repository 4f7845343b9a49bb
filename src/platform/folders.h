#pragma once
// The user's known folders. Paths are absolute; an absent value means the system cannot name it.

#include <filesystem>
#include <optional>

#include "base/result.h"

namespace tovenix::platform {

class Folders {
 public:
  virtual ~Folders() = default;

  // Per-user configuration ($XDG_CONFIG_HOME): where settings.conf lives, under the app identifier.
  virtual std::optional<std::filesystem::path> roaming_app_data() const = 0;
  // Per-user data ($XDG_DATA_HOME): the web views' storage.
  virtual std::optional<std::filesystem::path> local_app_data() const = 0;
  // Per-user state ($XDG_STATE_HOME): the operations log when the executable's folder is read-only.
  virtual std::optional<std::filesystem::path> state_home() const = 0;
  virtual std::optional<std::filesystem::path> pictures() const = 0;
  virtual std::optional<std::filesystem::path> profile() const = 0;
  virtual std::optional<std::filesystem::path> executable_dir() const = 0;

  // The private per-user temporary folder (created 0700 on first use, owner checked): what the
  // program calls "the temporary folder".
  virtual Result<std::filesystem::path> private_temp() const = 0;
};

}  // namespace tovenix::platform
