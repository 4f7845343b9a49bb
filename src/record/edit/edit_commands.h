#pragma once
// The commands of a finished recording: trim and typed times (answered at once), save through the
// desktop's save dialog, copy as a file on the clipboard, discard, and cancelling an export. Save and
// copy hold the application's export count from start to end, so the updater cannot end the program
// under them, and report their progress to the page as they go.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "core/dispatcher.h"

namespace tovenix::core {
class App;
}

namespace tovenix::record::edit {

inline constexpr std::string_view kUnknownFileTypeText = "Unknown file type.";

// The save dialog's filter name of a format ("WebM", "MP4", "GIF"); none for any other text.
std::optional<std::string_view> format_label(std::string_view format);

Result<core::Reply> record_trim(double start, double end, double total);
Result<core::Reply> record_clock(std::string_view text, double start, double end);
Result<core::Reply> record_save(core::App& app, double start, double end, const std::string& format);
Result<core::Reply> record_copy(core::App& app, double start, double end, const std::string& format);
Result<core::Reply> record_discard(core::App& app, std::optional<std::uint64_t> session);
// Cancels the export with that number, or every running export without one.
Result<core::Reply> record_export_cancel(core::App& app, std::optional<std::uint64_t> id);

Status add_edit_commands(core::CommandRegistry& registry);

}  // namespace tovenix::record::edit
