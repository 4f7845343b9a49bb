#pragma once
// The user settings (`Prefs`) and the settings file settings.conf that holds them.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/lock.h"
#include "base/result.h"
#include "core/shortcut_set.h"
#include "picture/clip_format.h"

namespace tovenix::platform {
class Folders;
}

namespace tovenix::core {

enum class CopyAs { Png, Jpeg, Webp };
enum class TextLayout { Auto, RemoveLineBreaks, PreserveLines };
enum class Punctuation { HalfWidth, FullWidth };
enum class UiLanguage { En, ZhCn };

// The settings file's own words for each value ("png", "removeLineBreaks", "zh-CN").
std::string_view to_text(CopyAs v);
std::string_view to_text(TextLayout v);
std::string_view to_text(Punctuation v);
std::string_view to_text(UiLanguage v);
std::optional<CopyAs> parse_copy_as(std::string_view text);
std::optional<TextLayout> parse_text_layout(std::string_view text);
std::optional<Punctuation> parse_punctuation(std::string_view text);
std::optional<UiLanguage> parse_ui_language(std::string_view text);

// The clip file format a copy is written in for the copy setting.
picture::ClipFormat clip_format_of(CopyAs v);

struct Prefs {
  std::optional<std::filesystem::path> config_path;
  bool launch_at_login = false;
  CopyAs copy_as = CopyAs::Png;
  TextLayout text_layout = TextLayout::Auto;
  Punctuation punctuation = Punctuation::HalfWidth;
  bool auto_check_updates = false;
  bool tour_seen = false;
  std::optional<UiLanguage> language;  // none follows the system
  std::optional<std::string> save_dir;
  ShortcutSet shortcuts = make_default_shortcuts();
  std::optional<std::string> load_problem;
  // The file keys whose lines could not be read, in file order: those settings kept their defaults
  // while the rest of the file was read, and the user is told which.
  std::vector<std::string> reset_keys;
  std::optional<std::string> save_problem;

  bool operator==(const Prefs&) const = default;
};

inline constexpr int kPrefsVersion = 4;

// The plain settings as the file writes them, in file order from launchAtLogin to language (an unset
// language is empty): what settings.conf and the start-up summary both list.
struct PrefsEntry {
  std::string_view key;
  std::string_view value;
};
std::array<PrefsEntry, 7> prefs_entries(const Prefs& prefs);
inline constexpr std::uintmax_t kPrefsMaxBytes = 65'536;

// Never fails: whatever went wrong is in `load_problem`. A file that cannot be read as a whole (no
// folder, too large, not UTF-8, its version missing, unreadable or too new) gives the defaults; a line
// that cannot be read gives its setting the default and lists its key in `reset_keys`, and every other
// line is read as usual.
Prefs load_prefs(const std::optional<std::filesystem::path>& config_path);

// Writes every field but the path and the problems, through settings.new; the error is a sentence
// for the settings window. A save folder or binding that could not be read back as it was (a control
// character, bytes that are not UTF-8) is refused before anything is written.
Status save_prefs(const std::optional<std::filesystem::path>& config_path, const Prefs& prefs);

// Records the folder of a file just saved as `save_dir` and saves; a failed save keeps the settings and
// sets `save_problem`.
void remember_save_dir(Locked<Prefs>& prefs, const std::filesystem::path& saved_file);

// The folder saves start in: save_dir when it is an existing folder (not a link), else Pictures, else
// the home folder.
std::optional<std::filesystem::path> resolve_save_dir(Locked<Prefs>& prefs, const platform::Folders& folders);

}  // namespace tovenix::core
