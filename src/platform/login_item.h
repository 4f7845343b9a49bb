#pragma once
// The entry that starts the program when the user logs in to the desktop.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tovenix::platform {

class LoginItem {
 public:
  virtual ~LoginItem() = default;

  // The running executable's full path; the error says why it cannot be found.
  virtual Result<std::string> executable_path() const = 0;
  // The program the entry starts, as written in it; none when there is no (enabled) entry. An error
  // is a sentence saying why the entry could not be read.
  virtual Result<std::optional<std::string>> read_entry() const = 0;
  // Makes the entry start `program`, replacing whatever entry there was.
  virtual Status write_entry(std::string_view program) = 0;
  // Removes the entry; no entry counts as done.
  virtual Status remove_entry() = 0;
};

}  // namespace tovenix::platform
