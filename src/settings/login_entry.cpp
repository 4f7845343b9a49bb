/*
 * Decides whether the desktop's login entry starts the running executable, and changes that entry
 * with a check afterwards. Both the read and the change ask for the executable's path first, then
 * sort the entry into absent, this program or another one. No state is kept between calls.
 */
#include "settings/login_entry.h"

#include <optional>

namespace tovenix::settings {
namespace {

enum class EntryState { Absent, Here, Elsewhere };

Result<EntryState> read_entry_state(const platform::LoginItem& item, const std::string& executable) {
  auto entry = item.read_entry();
  if (!entry) return fail(entry.error());
  if (!*entry) return EntryState::Absent;
  // Both sides are normalized, so quotes or a trailing slash in the entry do not make it count as
  // another program.
  return normalize_run_path(**entry) == normalize_run_path(executable) ? EntryState::Here : EntryState::Elsewhere;
}

}  // namespace

std::string normalize_run_path(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  // For two spaces, "/a/b" and a newline, first is 2 and the last kept index is 5, so the length
  // is 5 - 2 + 1 = 4.
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.remove_suffix(1);
  return std::string(text);
}

Result<bool> read_launch_at_login(const platform::LoginItem& item) {
  auto executable = item.executable_path();
  if (!executable) return fail(executable.error());
  auto state = read_entry_state(item, *executable);
  if (!state) return fail(state.error());
  return *state == EntryState::Here;
}

Result<bool> apply_launch_at_login(platform::LoginItem& item, bool enabled) {
  auto executable = item.executable_path();
  if (!executable) return fail(executable.error());
  // A successful call is not taken as proof: the entry is read again below and that state decides
  // the answer.
  if (auto done = enabled ? item.write_entry(*executable) : item.remove_entry(); !done) return fail(done.error());
  auto state = read_entry_state(item, *executable);
  if (!state) return fail(state.error());
  switch (*state) {
    case EntryState::Absent:
      if (enabled) return fail("The desktop did not keep the login entry.");
      return false;
    case EntryState::Here:
      if (!enabled) return fail("The desktop kept the login entry enabled.");
      return true;
    case EntryState::Elsewhere:
      if (enabled) return fail("The desktop kept a login entry pointing at a different copy of Tovenix.");
      // An entry for another copy does not start this program, so switching off has succeeded.
      return false;
  }
  return false;
}

}  // namespace tovenix::settings
