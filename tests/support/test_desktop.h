#pragma once
// Whether tests that need a desktop run here: only inside the private test desktop of scripts/desktop
// (which names its run folder in TOVENIX_RUN_ROOT). A DISPLAY alone is the user's own screen, where
// such tests would open windows and fight over it, so they skip there.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace tovenix::testing {

inline bool in_test_desktop() {
  const char* root = std::getenv("TOVENIX_RUN_ROOT");
  const char* display = std::getenv("DISPLAY");
  return root != nullptr && *root != '\0' && display != nullptr && *display != '\0';
}

// The path a "file://" address names, its percent escapes undone; empty for any other address. What
// other programs read off the clipboard's file lists.
inline std::filesystem::path path_of_file_uri(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (!uri.starts_with(kScheme)) return {};
  uri.remove_prefix(kScheme.size());
  std::string path;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size()) {
      path += static_cast<char>(std::stoi(std::string(uri.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      path += uri[i];
    }
  }
  return path;
}

}  // namespace tovenix::testing
