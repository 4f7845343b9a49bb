#pragma once
// File reads and writes with the guarantees the program promises: bounded reads, and writes that are on
// disk before they are reported done. Error texts are the system's, without the path.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <optional>

#include "base/result.h"

namespace tovenix {

// The system's text for an errno value ("Permission denied").
std::string system_error_text(int error);

// Reads at most `limit` bytes from the start of the file.
Result<std::string> read_file_prefix(const std::filesystem::path& path, std::size_t limit);

// Reads a whole regular file of at most `max_bytes`. Nothing (not an error) when the file is gone, is not a
// regular file (a pipe, a device, a folder) or is larger. Opened without waiting (a pipe with no writer
// would block a plain open) and examined through the open descriptor, so the file read is the one whose
// kind and size were checked.
Result<std::optional<std::string>> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes);

// Creates or empties the file with `mode`, writes `bytes` and flushes them to disk before closing.
Status write_file_synced(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0600);

// Removes a file (never a folder), ignoring failures: for clean-up after a failed write.
void remove_file_quietly(const std::filesystem::path& path);

// This process's id, which keeps the temporary file names of two running instances apart.
std::uint32_t current_process_id();

// The system's text for an errno value followed by " (os error N)": how messages about the user's
// files show a failure.
std::string os_error_text(int error);

// Creates `path` holding `bytes`, only when nothing is there yet (not even a dangling link): false
// when something is. The data is not flushed. Failures are os_error_text texts; a write that fails
// leaves the partly written file behind.
Result<bool> write_new_file(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0600);

// Replaces the content of an existing file with `bytes` and flushes it to disk; nothing is created and
// a link is not followed. Failures are os_error_text texts.
Status overwrite_existing_file(const std::filesystem::path& path, std::string_view bytes);

// Flushes the data of an existing file to disk; nothing is created or truncated and a link is not
// followed.
Status sync_existing_file(const std::filesystem::path& path);

// Moves `from` over `to`, replacing it, then flushes the folder that holds `to` so that the move
// itself is on disk. When only that flush fails, `to` already holds the new file.
Status rename_synced(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tovenix
