#pragma once
// Launch at login: whether the desktop's login entry starts this very program, and switching it on or
// off with the result read back.

#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/login_item.h"

namespace tovenix::settings {

// Trimmed, without leading and trailing double quotes, then without trailing slashes. Paths are
// compared exactly after this (Linux file names are case-sensitive).
std::string normalize_run_path(std::string_view text);

// True only when the entry exists and names the running executable.
Result<bool> read_launch_at_login(const platform::LoginItem& item);

// Writes or removes the entry and answers the state read back; an entry that did not take is an error.
Result<bool> apply_launch_at_login(platform::LoginItem& item, bool enabled);

}  // namespace tovenix::settings
