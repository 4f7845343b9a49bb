#pragma once
// Where a recording is written while it runs: "tovenix-record/tovenix-recording.mp4" inside the
// program's private temporary folder. That folder is per user (mode 0700, owner checked, never a
// symbolic link), so no other user can read the screen recording or plant a link the writer would
// follow; the page's file protocol admits exactly this folder.

#include <filesystem>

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

}  // namespace tovenix::record
