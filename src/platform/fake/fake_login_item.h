#pragma once
// An in-memory login entry: tests set the executable, the stored entry and failures of each step, and
// may make the entry keep another value than the one written (a desktop that rewrites it).

#include <optional>
#include <string>

#include "platform/login_item.h"

namespace tovenix::platform::fake {

class FakeLoginItem : public LoginItem {
 public:
  std::string executable = "/opt/tovenix/bin/tovenix";
  std::optional<std::string> entry;
  std::optional<std::string> read_error, write_error, remove_error, executable_error;
  // When set, a write stores this text instead of the one given.
  std::optional<std::string> kept_on_write;
  int writes = 0, removes = 0;

  Result<std::string> executable_path() const override {
    if (executable_error) return fail(*executable_error);
    return executable;
  }
  Result<std::optional<std::string>> read_entry() const override {
    if (read_error) return fail(*read_error);
    return entry;
  }
  Status write_entry(std::string_view program) override {
    ++writes;
    if (write_error) return fail(*write_error);
    entry = kept_on_write ? *kept_on_write : std::string(program);
    return {};
  }
  Status remove_entry() override {
    ++removes;
    if (remove_error) return fail(*remove_error);
    entry.reset();
    return {};
  }
};

}  // namespace tovenix::platform::fake
