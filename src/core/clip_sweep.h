#pragma once
// The start-up sweep of leftover clipboard files. Captures and recordings copied as files are written
// into the folder "tovenix-clipboard" of the private temporary folder; at the next start every such
// file is deleted unless it is the first file of the file list the clipboard holds now, which another
// program may still paste.
//
// The folder is opened without following a link, entries are inspected without following links, and
// deletions are made relative to the opened folder, so a name swapped for a link meanwhile can only
// ever remove that link, never what it points to.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "core/app.h"
#include "platform/clipboard.h"

namespace tovenix::core {

inline constexpr std::string_view kClipFolderName = "tovenix-clipboard";
inline constexpr std::string_view kClipboardBusyReason = "The clipboard is busy right now, try copying again.";
// How often and how far apart the sweep tries to read the clipboard's file list, and how long each try
// waits for the clipboard's owner.
inline constexpr int kClipboardTries = 20;
inline constexpr std::chrono::milliseconds kClipboardTryPause{10};
inline constexpr std::chrono::milliseconds kClipboardTryLimit{10};

// Whether a file name has the shape of a clip file: "tovenix+" with "YY-MM-DD hh-mm-ss" and an optional
// "-" and three or more digits, or "Tovenix-" with two runs of digits joined by one hyphen; valid
// UTF-8; the extension png, jpg, gif, mp4, webp or webm exactly.
bool is_clip_file_name(std::string_view name);

// A regular file (not a link) whose name is a clip file's. A file that cannot be inspected is not one.
bool is_clip_file(const std::filesystem::path& path);

// The clip files of the folder in listing order; entries that cannot be read are skipped. Empty when the
// folder cannot be opened.
std::vector<std::filesystem::path> list_clip_files(const std::filesystem::path& folder);

using SweepPause = std::function<void(std::chrono::milliseconds)>;

// Deletes the clip files of `folder` except the clipboard's first file, and writes the "clip-sweep" line
// when something was deleted or kept, or when the clipboard stayed busy. `pause` waits between tries.
void sweep_clip_files(const std::filesystem::path& folder, platform::Clipboard& clipboard, const SweepPause& pause);

// The sweep of the program's own folder; nothing happens when the private temporary folder is refused.
void sweep_clip_files(App& app);

}  // namespace tovenix::core
