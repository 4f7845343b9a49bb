/*
 * Walks PATH from left to right and returns the first match, or nothing when PATH is unset or
 * empty.
 */
#include "base/program_path.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace tovenix {

std::optional<std::filesystem::path> find_on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    // Without a colon, the count is npos and the folder is all that remains.
    const std::string_view folder = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    if (folder.empty() || folder.front() != '/') continue;
    std::filesystem::path candidate = std::filesystem::path(folder) / name;
    std::error_code error;
    // The file type is tested too because folders also carry execute permission; the error_code
    // overload makes a missing file a plain false instead of an exception.
    if (std::filesystem::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

}  // namespace tovenix
