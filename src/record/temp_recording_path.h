#pragma once
// Where a recording is written while it runs: "tovenix-record/tovenix-recording.mp4" inside the
// program's private temporary folder. That folder is per user (mode 0700, owner checked, never a
// symbolic link), so no other user can read the screen recording or plant a link the writer would
// follow; the page's file protocol admits exactly this folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"
#include "platform/folders.h"

namespace tovenix::record {

inline constexpr const char* kRecordFolderName = "tovenix-record";
inline constexpr const char* kRecordFileName = "tovenix-recording.mp4";

// The path, with its folder made (0700) when missing. Fails when the private folder cannot be had.
Result<std::filesystem::path> make_temp_recording_path(const platform::Folders& folders);

// The path without touching the disk (what the stop reports when no folder can be had); empty when
// the private folder cannot be named.
std::filesystem::path temp_recording_path_or_empty(const platform::Folders& folders);

// A recording needs room for at least this long at its own rate before it starts.
inline constexpr double kLeastRecordingSeconds = 60;

// Refuses a recording that would fill the disk within its first minute: `available` bytes free where it
// is written, `bytes_per_second` its rate. The text names the free and the needed space.
Status check_recording_space(std::uint64_t available, std::uint64_t bytes_per_second);

// Bytes free on the file system holding `folder`; none when the system cannot say.
std::optional<std::uint64_t> free_space_at(const std::filesystem::path& folder);

// The working file of a run that ended without stopping its recording (the program was killed or the
// machine went down) lies where the next recording is written, often in memory. It is moved into
// `keep_folder` under `name` (copied when the folder is on another disk) so the user finds it with their
// other recordings. Returns where it went; none when there was nothing to keep.
Result<std::optional<std::filesystem::path>> keep_leftover_recording(const std::filesystem::path& working_file,
                                                                    const std::filesystem::path& keep_folder,
                                                                    const std::string& name);

// When the recording in `working_file` began, in seconds since 1970: its last write less the length of
// the pictures it holds (its last write alone when it cannot be read as a recording). A killed run's
// file is named after it, like every other recording, not after the start that found it.
std::int64_t leftover_began_unix(const std::filesystem::path& working_file);

}  // namespace tovenix::record
