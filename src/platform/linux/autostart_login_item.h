#pragma once
// The login entry as an XDG autostart desktop entry, $XDG_CONFIG_HOME/autostart/<file name>. The file is
// never read or written through a symbolic link, and it is replaced in one rename.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/login_item.h"

namespace tovenix::platform::linux {

class AutostartLoginItem final : public LoginItem {
 public:
  // `config_home` gives the configuration folder ($XDG_CONFIG_HOME) when asked; none when unknown.
  AutostartLoginItem(std::function<std::optional<std::filesystem::path>()> config_home, std::string file_name,
                     std::string app_name);

  Result<std::string> executable_path() const override;
  Result<std::optional<std::string>> read_entry() const override;
  Status write_entry(std::string_view program) override;
  Status remove_entry() override;

 private:
  Result<std::filesystem::path> entry_path() const;

  std::function<std::optional<std::filesystem::path>()> config_home_;
  std::string file_name_;
  std::string app_name_;
};

}  // namespace tovenix::platform::linux
