#pragma once
// Known folders from the XDG base-directory and user-directory conventions. The environment is read
// on every call, so a value the session changes is seen at once.

#include <filesystem>
#include <optional>

#include "platform/folders.h"

namespace tovenix::platform::linux {

class XdgFolders final : public Folders {
 public:
  std::optional<std::filesystem::path> roaming_app_data() const override;
  std::optional<std::filesystem::path> local_app_data() const override;
  std::optional<std::filesystem::path> state_home() const override;
  std::optional<std::filesystem::path> pictures() const override;
  std::optional<std::filesystem::path> profile() const override;
  std::optional<std::filesystem::path> executable_dir() const override;
  Result<std::filesystem::path> private_temp() const override;
};

// ${TMPDIR:-/tmp}/tovenix-<uid>, made private (see `ensure_private_directory`).
Result<std::filesystem::path> private_temp_folder();

// Creates `dir` with mode 0700 when it is missing. An existing entry is used only when it is a real
// folder (not a symbolic link) owned by this user; its mode is then narrowed to 0700 if it was wider.
Result<std::filesystem::path> ensure_private_directory(const std::filesystem::path& dir);

// The value of an environment variable when it is an absolute path; relative and empty values are
// ignored, as the base-directory convention asks.
std::optional<std::filesystem::path> absolute_env(const char* name);

}  // namespace tovenix::platform::linux
