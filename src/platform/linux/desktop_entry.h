#pragma once
// The text of an XDG autostart desktop entry that starts one program, and reading the program back out
// of such an entry. Pure text work: the file handling is autostart_login_item.*.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tovenix::platform::linux {

// The Exec value for one program path with no arguments: the path in double quotes with the quoting
// rule's characters escaped, '%' doubled, and the string-value escape of backslashes applied on top.
// Fails for a path with a control character (no Exec line can hold one safely).
Result<std::string> exec_value_for(std::string_view program);

// The whole entry file.
Result<std::string> autostart_entry_text(std::string_view program, std::string_view name);

// The program an entry starts: the first argument of its Exec key in the [Desktop Entry] group, with
// every escape undone. None when the entry has no Exec, is Hidden, or is switched off for autostart.
std::optional<std::string> program_of_entry(std::string_view text);

}  // namespace tovenix::platform::linux
