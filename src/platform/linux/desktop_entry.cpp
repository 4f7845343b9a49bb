#include "platform/linux/desktop_entry.h"

#include <vector>

namespace tovenix::platform::linux {
namespace {

// Inside a quoted Exec argument these four must be preceded by a backslash.
bool needs_quote_escape(char c) { return c == '"' || c == '`' || c == '$' || c == '\\'; }

// Undoes the escapes every string value has (\s \n \t \r \\).
std::string unescape_string_value(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char next = value[++i];
    switch (next) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      default: out += next; break;
    }
  }
  return out;
}

// The first argument of an Exec command line (after the string-value escapes are undone).
std::optional<std::string> first_exec_argument(std::string_view line) {
  std::size_t i = line.find_first_not_of(" \t");
  if (i == std::string_view::npos) return std::nullopt;
  std::string arg;
  if (line[i] == '"') {
    for (++i; i < line.size(); ++i) {
      if (line[i] == '"') return arg;
      if (line[i] == '\\' && i + 1 < line.size() && needs_quote_escape(line[i + 1])) ++i;
      arg += line[i];
    }
    return std::nullopt;  // no closing quote: not a command line
  }
  for (; i < line.size() && line[i] != ' ' && line[i] != '\t'; ++i) arg += line[i];
  return arg;
}

// "%%" stands for one '%'; field codes such as %u are not part of a program path.
std::string undo_percent(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
  }
  return out;
}

std::string_view trim(std::string_view s) {
  const std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

}  // namespace

Result<std::string> exec_value_for(std::string_view program) {
  std::string quoted = "\"";
  for (char c : program) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return fail("the program path holds a control character");
    if (needs_quote_escape(c)) quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';
  }
  quoted += '"';
  // The Exec value is a string value too: its backslashes are escaped once more.
  std::string value;
  for (char c : quoted) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

Result<std::string> autostart_entry_text(std::string_view program, std::string_view name) {
  auto exec = exec_value_for(program);
  if (!exec) return fail(exec.error());
  std::string text = "[Desktop Entry]\nType=Application\nName=";
  text.append(name).append("\nExec=").append(*exec);
  text += "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
  return text;
}

std::optional<std::string> program_of_entry(std::string_view text) {
  bool in_main_group = false;
  std::optional<std::string> program;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trim(text.substr(start, end - start));
    start = end + 1;
    if (line.starts_with('[')) {
      in_main_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_main_group) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, eq));
    const std::string value = unescape_string_value(trim(line.substr(eq + 1)));
    if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false")) {
      return std::nullopt;
    }
    if (key == "Exec") {
      auto arg = first_exec_argument(value);
      program = arg ? std::optional(undo_percent(*arg)) : std::nullopt;
    }
  }
  return program;
}

}  // namespace tovenix::platform::linux
