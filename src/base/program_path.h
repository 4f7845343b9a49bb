#pragma once
// Finding a program the way a shell would, without running one.

#include <filesystem>
#include <optional>
#include <string_view>

namespace tovenix {

// The executable regular file named `name` in the first folder of PATH that has one. Empty and relative
// entries are skipped: what they find would depend on the working folder.
std::optional<std::filesystem::path> find_on_path(std::string_view name);

}  // namespace tovenix
