#include "core/prefs.h"

// The settings file is read and written through POSIX calls: the standard library can neither flush
// a file to disk, nor create it with a chosen mode, nor tell why a read failed.
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <string>
#include <system_error>
#include <vector>

#include "base/file_io.h"
#include "base/text.h"
#include "core/shortcut_text.h"
#include "platform/folders.h"

namespace tovenix::core {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNoFolderOnLoad = "找不到本机配置目录，这次用默认值，改动也存不下来。";
constexpr std::string_view kNoFolderOnSave = "找不到本机配置目录，这次改动没有保存。";
constexpr std::string_view kUnparsablePrefix = "配置文件读不懂，这次用默认值：";
constexpr std::string_view kUnreadablePrefix = "配置文件读不出来，这次用默认值：";
// A line that cannot be read costs only its own setting: the others keep what the file says.
constexpr std::string_view kBadLinesPrefix = "配置文件有读不懂的行，这几项用默认值：";
constexpr std::string_view kBadLineSeparator = "；";
// Refused before anything is written: such a value would split its line or make the whole file
// unreadable at the next start, and every setting would fall back to its default.
constexpr std::string_view kControlCharacterOnSave = "配置里有换行或控制字符，这次改动没有保存。";
constexpr std::string_view kNotUtf8OnSave = "配置里有不是 UTF-8 的文字，这次改动没有保存。";
constexpr std::string_view kBadShortcutOnSave = "配置里有认不出的快捷键，这次改动没有保存。";

constexpr std::string_view kShortcutKeyPrefix = "shortcut.";

std::string size_sentence(std::uintmax_t size) {
  return "配置文件有 " + std::to_string(size) + " 字节，不是一份设置，按坏配置回默认值。";
}

std::string line_message(std::size_t line, std::string_view what, std::string_view text) {
  return "第 " + std::to_string(line) + " 行" + std::string(what) + std::string(text);
}

// ---- Reading -------------------------------------------------------------------------------------

struct FileBytes {
  std::string bytes;
  // Set when the file held more than the limit by the time it was read (it grew after the size
  // check): the size to report.
  std::optional<std::uintmax_t> oversize;
};

// Reads at most one byte beyond the limit, so a file that grew after its size was checked is noticed
// without being read whole.
Result<FileBytes> read_capped(const fs::path& path) {
  auto bytes = read_file_prefix(path, kPrefsMaxBytes + 1);
  if (!bytes) return fail(bytes.error());
  FileBytes out{std::move(*bytes), std::nullopt};
  if (out.bytes.size() > kPrefsMaxBytes) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    out.oversize = ec ? out.bytes.size() : std::max<std::uintmax_t>(size, out.bytes.size());
  }
  return out;
}

// ---- Parsing -------------------------------------------------------------------------------------

struct FileContent {
  Prefs values;
  std::optional<std::uint32_t> version;
  // The slots the file named (an empty value names a slot too) and what it bound them to.
  std::array<bool, kShortcutSlots> named{};
  std::array<std::optional<std::string>, kShortcutSlots> bindings;
  // Each line that could not be read: its message, and the key whose setting fell back to its default
  // (none for a line that names no setting).
  std::vector<std::string> line_problems;
  std::vector<std::string> reset_keys;
};

// A decimal number of at most 32 bits with an optional leading "+"; leading zeros are fine.
std::optional<std::uint32_t> parse_version(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<bool> parse_switch(std::string_view text) {
  if (text == "true") return true;
  if (text == "false") return false;
  return std::nullopt;
}

// Stores one accepted value; the error is the line's message.
Status read_shortcut_line(std::string_view key, std::string_view value, std::size_t line, FileContent& out) {
  const auto slot = parse_shortcut_action(key.substr(kShortcutKeyPrefix.size()));
  if (!slot) return {};  // an action this version does not know
  // A control character can only come from a damaged or hand-edited line. Only that binding is refused:
  // the slot counts as not named, so it gets its default like a slot an older file leaves out, and the
  // other settings of the file stay.
  if (has_control_character(value)) return {};
  if (value.empty()) {
    out.bindings[*slot] = std::nullopt;
  } else if (normalize_shortcut_text(value)) {
    out.bindings[*slot] = std::string(value);
  } else {
    return fail(line_message(line, "的快捷键读不出来：", value));
  }
  out.named[*slot] = true;
  return {};
}

Status read_switch_line(bool& field, std::string_view value, std::size_t line) {
  const auto parsed = parse_switch(value);
  if (!parsed) return fail(line_message(line, "的开关读不出来（只认 true / false）：", value));
  field = *parsed;
  return {};
}

template <class T>
Status read_word_line(T& field, std::optional<T> parsed, std::string_view what, std::string_view value,
                      std::size_t line) {
  if (!parsed) return fail(line_message(line, what, value));
  field = *parsed;
  return {};
}

Status read_line(std::string_view key, std::string_view value, std::size_t line, FileContent& out) {
  Prefs& p = out.values;
  if (key == "version") {
    out.version = parse_version(value);
    if (!out.version) return fail(line_message(line, "的版本号读不出来：", value));
    return {};
  }
  if (key == "launchAtLogin") return read_switch_line(p.launch_at_login, value, line);
  if (key == "autoCheckUpdates") return read_switch_line(p.auto_check_updates, value, line);
  if (key == "tourSeen") return read_switch_line(p.tour_seen, value, line);
  if (key == "copyAs") return read_word_line(p.copy_as, parse_copy_as(value), "的 Copy as 读不出来：", value, line);
  if (key == "textLayout") {
    return read_word_line(p.text_layout, parse_text_layout(value), "的 Text layout 读不出来：", value, line);
  }
  if (key == "punctuation") {
    return read_word_line(p.punctuation, parse_punctuation(value), "的 Punctuation 读不出来：", value, line);
  }
  if (key == "language") {
    if (value.empty()) {
      p.language = std::nullopt;
      return {};
    }
    const auto language = parse_ui_language(value);
    if (!language) return fail(line_message(line, "的语言读不出来：", value));
    p.language = language;
    return {};
  }
  if (key == "saveDir") {
    // A folder with a control character in its name could not be saved back; starting saves in the
    // Pictures folder is better than refusing every later change of the settings.
    if (value.empty() || has_control_character(value)) {
      p.save_dir = std::nullopt;
    } else {
      p.save_dir = std::string(value);
    }
    return {};
  }
  if (key.starts_with(kShortcutKeyPrefix)) return read_shortcut_line(key, value, line, out);
  return {};  // keys this version does not know are left alone
}

// Reads every line. A line that cannot be read is skipped and noted, so its setting keeps what the
// lines before it gave (the default, in a file that names it once); the error, the message that
// follows the unparsable prefix, is for a file whose version is missing, unreadable or too new, whose
// lines cannot be trusted to mean what this version reads in them.
Result<FileContent> read_lines(std::string_view text, const Prefs& defaults) {
  FileContent out;
  out.values = defaults;
  std::size_t line = 0;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    ++line;
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    // Trimming also drops the carriage return of a CR LF ending.
    const std::string_view trimmed = trim_white_space(text.substr(begin, end - begin));
    begin = end + 1;
    if (trimmed.empty() || trimmed.starts_with('#')) continue;
    const std::size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos) {
      out.line_problems.push_back(line_message(line, "不是 key=value：", trimmed));
      continue;
    }
    const std::string_view key = trim_white_space(trimmed.substr(0, equals));
    const auto read = read_line(key, trim_white_space(trimmed.substr(equals + 1)), line, out);
    if (read) continue;
    if (key == "version") return fail(read.error());
    out.line_problems.push_back(read.error());
    if (std::find(out.reset_keys.begin(), out.reset_keys.end(), key) == out.reset_keys.end()) {
      out.reset_keys.emplace_back(key);
    }
  }
  if (!out.version) return fail("配置里没有版本号");
  if (*out.version > static_cast<std::uint32_t>(kPrefsVersion)) {
    return fail("配置版本 " + std::to_string(*out.version) + " 比本程序认识的 " + std::to_string(kPrefsVersion) +
                " 新");
  }
  return out;
}

bool is_taken(const std::vector<std::string>& taken, const std::optional<std::string>& binding) {
  if (!binding) return false;
  const auto canonical = normalize_shortcut_text(*binding);
  return canonical && std::find(taken.begin(), taken.end(), *canonical) != taken.end();
}

void take(std::vector<std::string>& taken, const std::optional<std::string>& binding) {
  if (!binding) return;
  if (auto canonical = normalize_shortcut_text(*binding)) taken.push_back(std::move(*canonical));
}

// The file's own bindings first; then each slot it did not name gets its default, unless that
// combination is already in use, so an older file never ends up with two actions on one key.
ShortcutSet fill_shortcut_slots(const FileContent& file) {
  const ShortcutSet defaults = make_default_shortcuts();
  ShortcutSet out;
  std::vector<std::string> taken;
  for (std::size_t slot = 0; slot < kShortcutSlots; ++slot) {
    if (!file.named[slot]) continue;
    out.bindings[slot] = file.bindings[slot];
    take(taken, out.bindings[slot]);
  }
  for (std::size_t slot = 0; slot < kShortcutSlots; ++slot) {
    if (file.named[slot] || is_taken(taken, defaults.bindings[slot])) continue;
    out.bindings[slot] = defaults.bindings[slot];
    take(taken, out.bindings[slot]);
  }
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

Prefs with_problem(Prefs prefs, std::string problem) {
  prefs.load_problem = std::move(problem);
  return prefs;
}

// ---- Writing -------------------------------------------------------------------------------------

std::string_view switch_text(bool v) { return v ? "true" : "false"; }

// Every value that goes on a line must come back the same from the next load.
Status check_storable(const Prefs& prefs) {
  std::vector<std::string_view> values;
  if (prefs.save_dir) values.push_back(*prefs.save_dir);
  for (const auto& binding : prefs.shortcuts.bindings) {
    if (binding) values.push_back(*binding);
  }
  for (const std::string_view value : values) {
    if (has_control_character(value)) return fail(std::string(kControlCharacterOnSave));
    if (!is_valid_utf8(value)) return fail(std::string(kNotUtf8OnSave));
  }
  // A binding the loader would refuse makes the whole file unreadable at the next start.
  for (const auto& binding : prefs.shortcuts.bindings) {
    if (binding && !trim_white_space(*binding).empty() && !normalize_shortcut_text(*binding)) {
      return fail(std::string(kBadShortcutOnSave));
    }
  }
  return {};
}

std::string settings_text(const Prefs& prefs) {
  std::string text;
  const auto add = [&](std::string_view key, std::string_view value) {
    text += key;
    text += '=';
    text += value;
    text += '\n';
  };
  add("version", std::to_string(kPrefsVersion));
  for (const auto& [key, value] : prefs_entries(prefs)) add(key, value);
  add("saveDir", prefs.save_dir.value_or(""));
  for (const auto& [slot, binding] : list_shortcut_bindings(prefs.shortcuts)) {
    add(std::string(kShortcutKeyPrefix) + std::string(kShortcutActionIds[slot]), binding.value_or(""));
  }
  return text;
}

}  // namespace

std::string_view to_text(CopyAs v) {
  switch (v) {
    case CopyAs::Png: return "png";
    case CopyAs::Jpeg: return "jpeg";
    case CopyAs::Webp: return "webp";
  }
  return "png";
}

std::string_view to_text(TextLayout v) {
  switch (v) {
    case TextLayout::Auto: return "auto";
    case TextLayout::RemoveLineBreaks: return "removeLineBreaks";
    case TextLayout::PreserveLines: return "preserveLines";
  }
  return "auto";
}

std::string_view to_text(Punctuation v) {
  switch (v) {
    case Punctuation::HalfWidth: return "halfWidth";
    case Punctuation::FullWidth: return "fullWidth";
  }
  return "halfWidth";
}

std::string_view to_text(UiLanguage v) {
  switch (v) {
    case UiLanguage::En: return "en";
    case UiLanguage::ZhCn: return "zh-CN";
  }
  return "en";
}

picture::ClipFormat clip_format_of(CopyAs v) {
  switch (v) {
    case CopyAs::Png: return picture::ClipFormat::Png;
    case CopyAs::Jpeg: return picture::ClipFormat::Jpeg;
    case CopyAs::Webp: return picture::ClipFormat::Webp;
  }
  return picture::ClipFormat::Png;
}

std::optional<CopyAs> parse_copy_as(std::string_view text) {
  for (const CopyAs v : {CopyAs::Png, CopyAs::Jpeg, CopyAs::Webp}) {
    if (to_text(v) == text) return v;
  }
  return std::nullopt;
}

std::optional<TextLayout> parse_text_layout(std::string_view text) {
  for (const TextLayout v : {TextLayout::Auto, TextLayout::RemoveLineBreaks, TextLayout::PreserveLines}) {
    if (to_text(v) == text) return v;
  }
  return std::nullopt;
}

std::optional<Punctuation> parse_punctuation(std::string_view text) {
  for (const Punctuation v : {Punctuation::HalfWidth, Punctuation::FullWidth}) {
    if (to_text(v) == text) return v;
  }
  return std::nullopt;
}

std::optional<UiLanguage> parse_ui_language(std::string_view text) {
  for (const UiLanguage v : {UiLanguage::En, UiLanguage::ZhCn}) {
    if (to_text(v) == text) return v;
  }
  return std::nullopt;
}

std::array<PrefsEntry, 7> prefs_entries(const Prefs& prefs) {
  return {{
      {"launchAtLogin", switch_text(prefs.launch_at_login)},
      {"copyAs", to_text(prefs.copy_as)},
      {"textLayout", to_text(prefs.text_layout)},
      {"punctuation", to_text(prefs.punctuation)},
      {"autoCheckUpdates", switch_text(prefs.auto_check_updates)},
      {"tourSeen", switch_text(prefs.tour_seen)},
      {"language", prefs.language ? to_text(*prefs.language) : ""},
  }};
}

Prefs load_prefs(const std::optional<fs::path>& config_path) {
  Prefs defaults;
  defaults.config_path = config_path;
  if (!config_path) return with_problem(defaults, std::string(kNoFolderOnLoad));

  // A first start has no file, which is no problem. Anything else in its place (a folder, say) is a
  // file that cannot be read, and the user is told so.
  std::error_code status_error;
  const fs::file_status status = fs::status(*config_path, status_error);
  if (status.type() == fs::file_type::not_found) return defaults;
  if (status.type() == fs::file_type::directory) {
    return with_problem(defaults, std::string(kUnreadablePrefix) + system_error_text(EISDIR));
  }
  std::error_code size_error;
  const std::uintmax_t size = fs::file_size(*config_path, size_error);
  if (size_error) return with_problem(defaults, std::string(kUnreadablePrefix) + size_error.message());
  if (size > kPrefsMaxBytes) return with_problem(defaults, size_sentence(size));

  const auto file = read_capped(*config_path);
  if (!file) return with_problem(defaults, std::string(kUnreadablePrefix) + file.error());
  if (file->oversize) return with_problem(defaults, size_sentence(*file->oversize));
  if (!is_valid_utf8(file->bytes)) {
    return with_problem(defaults, std::string(kUnreadablePrefix) + system_error_text(EILSEQ));
  }

  auto content = read_lines(file->bytes, defaults);
  if (!content) return with_problem(defaults, std::string(kUnparsablePrefix) + content.error());
  content->values.shortcuts = fill_shortcut_slots(*content);
  Prefs loaded = std::move(content->values);
  if (!content->line_problems.empty()) {
    loaded.load_problem = std::string(kBadLinesPrefix) + join(content->line_problems, kBadLineSeparator);
    loaded.reset_keys = std::move(content->reset_keys);
  }
  return loaded;
}

Status save_prefs(const std::optional<fs::path>& config_path, const Prefs& prefs) {
  if (!config_path) return fail(std::string(kNoFolderOnSave));
  if (auto storable = check_storable(prefs); !storable) return storable;
  const std::string text = settings_text(prefs);

  const fs::path& path = *config_path;
  if (!path.has_filename() || !path.has_parent_path()) return fail("配置文件的落点不对：" + path.string());
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  if (error) return fail("建配置目录失败：" + error.message());

  fs::path temporary = path;
  temporary.replace_extension("new");
  if (auto written = write_file_synced(temporary, text, 0600); !written) {
    remove_file_quietly(temporary);
    return fail("写配置文件失败：" + written.error());
  }
  fs::rename(temporary, path, error);
  if (error) {
    remove_file_quietly(temporary);
    return fail("替换配置文件失败：" + error.message());
  }
  return {};
}

void remember_save_dir(Locked<Prefs>& prefs, const fs::path& saved_file) {
  const fs::path folder = saved_file.parent_path();
  if (folder.empty()) return;
  const std::string folder_text = folder.string();

  // The lock is held across the save so that two saves cannot interleave their files or records.
  auto current = prefs.lock();
  if (current->save_dir == folder_text) return;
  Prefs updated = *current;
  updated.save_dir = folder_text;
  if (auto saved = save_prefs(updated.config_path, updated); !saved) {
    current->save_problem = saved.error();
    return;
  }
  updated.save_problem = std::nullopt;
  *current = std::move(updated);
}

std::optional<fs::path> resolve_save_dir(Locked<Prefs>& prefs, const platform::Folders& folders) {
  {
    auto current = prefs.lock();
    if (current->save_dir) {
      // The folder itself, not a link to one.
      fs::path dir(*current->save_dir);
      std::error_code error;
      if (fs::symlink_status(dir, error).type() == fs::file_type::directory && !error) return dir;
    }
  }
  if (auto pictures = folders.pictures()) {
    std::error_code error;
    if (fs::is_directory(*pictures, error)) return pictures;
  }
  return folders.profile();
}

}  // namespace tovenix::core
