#include "core/ops_sanitizer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>
#include <vector>

#include "base/text.h"

namespace tovenix::core {
namespace {


constexpr std::size_t kMaxCleanChars = 160;
constexpr std::size_t kMaxKeptPrefixChars = 60;
constexpr std::size_t kMaxCodeBytes = 40;
constexpr std::string_view kRedacted = "<redacted>";
constexpr std::string_view kEllipsis = "\u2026";

// ---- Path starts ----------------------------------------------------------------------------------

// A slash between two words ("and/or", "src/core") starts no path. After anything else (white space,
// any punctuation such as ";", "{", "@", "(", "=" or a quote, any character outside ASCII, which is
// how Chinese text runs into a path) it does: no path may reach the log.
bool joins_words(char32_t before) {
  return is_ascii_letter(before) || (before >= U'0' && before <= U'9') || before == U'_' || before == U'-';
}

// A tilde that starts no home path ("a~/b") leaves the slash after it between words as well.
bool slash_joins_words(char32_t before) { return joins_words(before) || before == U'~'; }

// Characters dropped from the end of the text kept before a path.
constexpr std::array<char32_t, 16> kPrefixTrailers = {
    U'\t',     U' ',      U'"', U'\'', U'(', U':', U'=',      U'|',
    U'\u300C', U'\uFF08', U'[', U'<',  U',', U'`', U'\uFF1A', U'\uFF0C',
};

template <std::size_t N>
bool is_one_of(char32_t c, const std::array<char32_t, N>& set) {
  return std::find(set.begin(), set.end(), c) != set.end();
}

// A backslash at `offset`: the path starts at a drive letter right before it ("C:\") or at itself.
std::size_t backslash_path_start(std::string_view text, std::size_t offset) {
  if (offset >= 2 && text[offset - 1] == ':' &&
      is_ascii_letter(static_cast<unsigned char>(text[offset - 2]))) {
    return offset - 2;
  }
  return offset;
}

// A slash at index `i` (not the first character): where the path it belongs to starts, if it starts one.
std::optional<std::size_t> slash_path_start(const std::vector<Scalar>& chars, std::size_t i) {
  const char32_t before = chars[i - 1].value;
  if (before != U':') {
    if (slash_joins_words(before)) return std::nullopt;
    return chars[i].offset;
  }
  if (i - 1 == 0) return chars[i].offset;
  if (is_ascii_letter(chars[i - 2].value)) return chars[i - 2].offset;
  return chars[i].offset;
}

// "~/" where a path may start: at the beginning, after a separator or after a colon.
bool starts_home_path(const std::vector<Scalar>& chars, std::size_t i) {
  if (chars[i].value != U'~' || i + 1 >= chars.size() || chars[i + 1].value != U'/') return false;
  if (i == 0) return true;
  return !joins_words(chars[i - 1].value);
}

// ---- Path kinds -----------------------------------------------------------------------------------

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The components of a path text, either separator counting; a leading separator is the root component.
// Empty and "." components carry no meaning and are skipped, so "/a//b/./c" and "/a/b/c" agree.
std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> parts;
  if (!path.empty() && is_separator(path.front())) parts.emplace_back("/");
  std::size_t pos = 0;
  while (pos < path.size()) {
    std::size_t end = pos;
    while (end < path.size() && !is_separator(path[end])) ++end;
    const std::string_view part = path.substr(pos, end - pos);
    if (!part.empty() && part != ".") parts.push_back(part);
    pos = end + 1;
  }
  return parts;
}

bool lies_in(std::string_view path, const std::optional<std::filesystem::path>& folder) {
  if (!folder) return false;
  const std::string& folder_text = folder->native();
  const auto inside = path_components(folder_text);
  if (inside.empty()) return false;
  const auto parts = path_components(path);
  return parts.size() >= inside.size() && std::equal(inside.begin(), inside.end(), parts.begin());
}

// ---- Value rules ----------------------------------------------------------------------------------

enum class ValueRule { Path, Error, Location, Free };

constexpr std::array<std::string_view, 14> kPathKeys = {
    "dir",   "url",    "uri",    "path",     "dirs",     "file",      "dest",
    "paths", "folder", "landed", "filename", "filepath", "directory", "destination",
};
constexpr std::array<std::string_view, 9> kErrorKeys = {
    "err", "why", "note", "error", "detail", "reason", "message", "details", "description",
};

ValueRule rule_for(const std::optional<std::string>& key) {
  if (!key) return ValueRule::Free;
  const auto is = [&](const auto& keys) { return std::find(keys.begin(), keys.end(), *key) != keys.end(); };
  if (is(kPathKeys)) return ValueRule::Path;
  if (is(kErrorKeys)) return ValueRule::Error;
  if (*key == "location") return ValueRule::Location;
  return ValueRule::Free;
}

struct ErrorClass {
  std::string_view kind;
  std::array<std::string_view, 4> keywords;  // empty entries are unused
};

// Tested in this order; the first class with a keyword in the (ASCII-lower-cased) text wins.
constexpr std::array<ErrorClass, 6> kErrorClasses = {{
    {"permission", {"denied", "permission", "拒绝", "权限"}},
    {"timeout", {"timed out", "timeout", "time out", ""}},
    {"io", {"no such file", "not found", "os error", "io error"}},
    {"unsupported", {"unsupported", "not supported", "不支持", ""}},
    {"busy", {"busy", "in use", "占用", ""}},
    {"invalid", {"invalid", "failed", "无法", "失败"}},
}};

// Short machine codes such as "area-too-small" are kept: they carry no user or system text. So is an
// empty value, which carries no text at all: a field that is empty because nothing went wrong ("why"
// of a step that worked) must not read as an error of kind "other".
bool is_error_code(std::string_view value) {
  if (value.empty()) return true;
  if (value.size() > kMaxCodeBytes) return false;
  return std::all_of(value.begin(), value.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
  });
}

std::string_view error_kind(std::string_view value) {
  std::string lower(value);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const ErrorClass& cls : kErrorClasses) {
    for (std::string_view keyword : cls.keywords) {
      if (!keyword.empty() && lower.find(keyword) != std::string::npos) return cls.kind;
    }
  }
  return "other";
}

std::string error_value(std::string_view value) {
  if (is_error_code(value)) return quote_json_string(value);
  return "{\"kind\":" + quote_json_string(error_kind(value)) +
         ",\"desc\":true}";  // empty values are kept as they are above
}

// Our source files end in ".cpp" or ".h"; the build strips the machine's source folder from locations,
// so a location reads "src/core/x.cpp:12:5" and holds no path start.
std::string location_value(std::string_view value) {
  const bool shaped =
      value.find(".cpp:") != std::string_view::npos || value.find(".h:") != std::string_view::npos;
  if (shaped && !find_path_start(value)) return quote_json_string(value);
  return quote_json_string(kRedacted);
}

// ---- The fields walk ------------------------------------------------------------------------------

// The first closing double quote at or after `from`; a backslash takes the character after it.
std::size_t find_closing_quote(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i;
    }
  }
  return std::string_view::npos;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes "\uXXXX" (up to four hex digits) at `i`; returns the position after it, or nothing when the
// escape does not name a scalar value and stays as written.
std::optional<std::size_t> decode_unicode_escape(std::string_view content, std::size_t i, std::string& out) {
  std::size_t j = i + 2;
  char32_t value = 0;
  while (j < content.size() && j < i + 6 && hex_digit(content[j]) >= 0) {
    value = (value << 4) | static_cast<char32_t>(hex_digit(content[j]));
    ++j;
  }
  if (j == i + 2 || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  append_utf8(out, value);
  return j;
}

std::string decode_json_string(std::string_view content) {
  std::string out;
  out.reserve(content.size());
  std::size_t i = 0;
  while (i < content.size()) {
    const char c = content[i];
    if (c != '\\' || i + 1 >= content.size()) {
      out += c;
      ++i;
      continue;
    }
    const char next = content[i + 1];
    if (next == '"' || next == '/' || next == '\\') {
      out += next;
      i += 2;
    } else if (next == 'n' || next == 'r' || next == 't') {
      out += next == 'n' ? '\n' : next == 'r' ? '\r' : '\t';
      i += 2;
    } else if (const auto after = next == 'u' ? decode_unicode_escape(content, i, out) : std::nullopt) {
      i = *after;
    } else {
      // Any other pair, and a "\u" that names no scalar value, stays as written: the backslash here,
      // the characters after it on the next rounds.
      out += '\\';
      ++i;
    }
  }
  return out;
}

// The last character of the output that is not white space is a colon.
bool follows_colon(std::string_view out) {
  std::size_t end = out.size();
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(out[start]) & 0xC0) == 0x80) --start;
    const char32_t value = decode_at(out, start).value;
    if (!is_white_space(value)) return value == U':';
    end = start;
  }
  return false;
}

// A key with a Linux path in it: one that starts at a slash or at "~/", or after a scheme ("file:/").
// A backslash in a key is kept: it is what an escape the decoder leaves as written looks like.
bool key_carries_path(std::string_view key) {
  const auto start = find_path_start(key);
  if (!start) return false;
  const std::string_view from = key.substr(*start);
  return from.starts_with('/') || from.starts_with('~') || (from.size() > 2 && from[1] == ':' && from[2] == '/');
}

// Walks a fields fragment, copying its structure and rewriting each string by the rule of its key.
class FieldsWalk {
 public:
  explicit FieldsWalk(const OpsLogPlaces& places) : places_(places) {}

  std::string run(std::string_view text) {
    std::size_t pos = 0;
    while (true) {
      const std::size_t open = text.find('"', pos);
      if (open == std::string_view::npos) {
        out_ += redact_free_text(text.substr(pos));
        break;
      }
      copy_structure(text.substr(pos, open - pos));
      const std::size_t close = find_closing_quote(text, open + 1);
      if (close == std::string_view::npos) {
        out_ += quote_json_string(redact_free_text(text.substr(open)));
        break;
      }
      take_string(decode_json_string(text.substr(open + 1, close - open - 1)));
      pos = close + 1;
    }
    return std::move(out_);
  }

 private:
  struct Frame {
    char kind;  // '{' or '['
    std::optional<std::string> key;
  };

  // Commas, colons, numbers, literals and brackets are copied. Brackets are followed so that the strings
  // of an array are known to be values of the key that owns the array. A raw control character here
  // would break the one-line-per-event shape, so it becomes a space, as in cleaned text.
  void copy_structure(std::string_view gap) {
    for (char c : gap) {
      if (c == '{' || c == '[') {
        frames_.push_back({c, key_});
      } else if ((c == '}' || c == ']') && !frames_.empty()) {
        key_ = std::move(frames_.back().key);
        frames_.pop_back();
      }
      out_ += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
  }

  void take_string(std::string decoded) {
    const bool in_array = !frames_.empty() && frames_.back().kind == '[';
    if (in_array || follows_colon(out_)) {
      out_ += treat_value(decoded);
      return;
    }
    // The key itself is written as given (a control character in it stays visible as an escape, and so
    // does an escape that names no character, such as a lone surrogate), unless it carries a path.
    out_ += quote_json_string(key_carries_path(decoded) ? redact_free_text(decoded) : decoded);
    key_ = std::move(decoded);
  }

  std::string treat_value(std::string_view value) const {
    switch (rule_for(key_)) {
      case ValueRule::Path:
        return quote_json_string(value.empty() ? std::string_view("unknown") : classify_path(value, places_));
      case ValueRule::Error:
        return error_value(value);
      case ValueRule::Location:
        return location_value(value);
      case ValueRule::Free:
        break;
    }
    return quote_json_string(redact_free_text(value));
  }

  const OpsLogPlaces& places_;
  std::string out_;
  std::optional<std::string> key_;
  std::vector<Frame> frames_;
};

long long now_ms() {
  using namespace std::chrono;
  const long long ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return ms < 0 ? 0 : ms;
}

}  // namespace



std::string quote_json_string(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode_at(text, pos);
    pos += d.length;
    switch (d.value) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\r':
        out += "\\r";
        break;
      default:
        if (d.value < 0x20) {
          out += "\\u00";
          out += kHex[d.value >> 4];
          out += kHex[d.value & 0xF];
        } else {
          append_utf8(out, d.value);
        }
    }
  }
  out += '"';
  return out;
}

std::string clean_log_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) {
    if (count == kMaxCleanChars) {
      out += kEllipsis;
      break;
    }
    const Decoded d = decode_at(text, pos);
    pos += d.length;
    append_utf8(out, d.value <= 0x20 ? U' ' : d.value);
  }
  return out;
}

std::optional<std::size_t> find_path_start(std::string_view text) {
  const auto chars = decode_utf8(text);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i].value;
    if (c == U'\\') return backslash_path_start(text, chars[i].offset);
    if (c == U'/') {
      if (i == 0) return chars[i].offset;
      if (auto start = slash_path_start(chars, i)) return start;
    } else if (starts_home_path(chars, i)) {
      return chars[i].offset;
    }
  }
  return std::nullopt;
}

std::string redact_free_text(std::string_view text) {
  const auto start = find_path_start(text);
  if (!start) return clean_log_text(text);
  const auto chars = decode_utf8(text.substr(0, *start));
  std::size_t end = chars.size();
  while (end > 0 && is_one_of(chars[end - 1].value, kPrefixTrailers)) --end;
  std::size_t begin = 0;
  while (begin < end && is_white_space(chars[begin].value)) ++begin;
  while (end > begin && is_white_space(chars[end - 1].value)) --end;
  const std::size_t count = end - begin;
  const bool has_separator = std::any_of(chars.begin() + begin, chars.begin() + end,
                                         [](const Scalar& s) { return s.value == U'/' || s.value == U'\\'; });
  if (count == 0 || count > kMaxKeptPrefixChars || has_separator) return std::string(kRedacted);
  std::string out;
  for (std::size_t i = begin; i < end; ++i) append_utf8(out, chars[i].value);
  out += ' ';
  out += kRedacted;
  return out;
}

std::string_view classify_path(std::string_view path, const OpsLogPlaces& places) {
  if (lies_in(path, places.exe_dir)) return "exe-dir";
  if (lies_in(path, places.app_data_dir)) return "app-data";
  return "user-file";
}

std::string build_ops_line(std::string_view event, std::string_view fields, const OpsLogPlaces& places) {
  const std::string sanitized = FieldsWalk(places).run(to_valid_utf8(fields));
  std::string line =
      "{\"t\":" + std::to_string(now_ms()) + ",\"event\":" + quote_json_string(redact_free_text(event));
  if (!sanitized.empty()) {
    line += ',';
    line += sanitized;
  }
  line += "}\n";
  return line;
}

}  // namespace tovenix::core
