#pragma once
// The text rules of the operations log. Every line is built here from an event name and a fragment of
// JSON fields, and the fragment is sanitised by key name on the way: paths become a path kind, error
// texts become an error kind, other texts are cleaned, shortened and cut where a path begins. The aim is
// that no file path, free user text or system error text reaches the log file as it was written.
// Everything here is pure: no file, no lock, no environment read.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovenix::core {

// The two folders that paths are classified against (and that the log file may live in).
struct OpsLogPlaces {
  // The folder of the running executable.
  std::optional<std::filesystem::path> exe_dir;
  // The fallback folder "Tovenix" in the per-user application data; its inside is the "app-data" kind.
  std::optional<std::filesystem::path> app_data_dir;
};

// The complete line for `event` with the sanitised `fields` (the inside of a JSON object without its
// braces), ending with a line feed: {"t":<ms>,"event":<event>[,<fields>]}
std::string build_ops_line(std::string_view event, std::string_view fields, const OpsLogPlaces& places);

// The text as a JSON string literal with its quotes. Bytes that are not UTF-8 become U+FFFD, so the
// result is always valid UTF-8.
std::string quote_json_string(std::string_view text);

// "exe-dir", "app-data" or "user-file" for a path text.
std::string_view classify_path(std::string_view path, const OpsLogPlaces& places);

// The text up to the first path, followed by " <redacted>" (or only "<redacted>"); the cleaned text when
// it holds no path.
std::string redact_free_text(std::string_view text);

// Control characters and the space become spaces; beyond 160 characters the text is cut and "…" added.
std::string clean_log_text(std::string_view text);

// The byte position where the first path in the text begins, if any.
std::optional<std::size_t> find_path_start(std::string_view text);

}  // namespace tovenix::core
