#pragma once
// File reads and writes with the guarantees the program promises: bounded reads, and writes that are on
// disk before they are reported done. Error texts are the system's, without the path.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tovenix {

// The system's text for an errno value ("Permission denied").
std::string system_error_text(int error);

// Reads at most `limit` bytes from the start of the file.
Result<std::string> read_file_prefix(const std::filesystem::path& path, std::size_t limit);

// Creates or empties the file with `mode`, writes `bytes` and flushes them to disk before closing.
Status write_file_synced(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0600);

// Removes a file (never a folder), ignoring failures: for clean-up after a failed write.
void remove_file_quietly(const std::filesystem::path& path);

}  // namespace tovenix
