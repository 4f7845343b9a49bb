#pragma once
// The fields of one operations-log line, built by name and kind instead of by hand-written JSON: each
// call adds `"key":value` in the order made, with a comma between pairs, as the log's lines need them
// (texts through quote_json_string, numbers in decimal, booleans as true or false, an absent text as
// null). The sanitiser (ops_sanitizer.h) still cleans the line when it is written.
//
//   write_ops_event("update", OpsFields().text("action", "auto").flag("ok", true).flag("value", on));

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovenix::core {

class OpsFields {
 public:
  OpsFields& text(std::string_view key, std::string_view value);
  // null when absent.
  OpsFields& maybe_text(std::string_view key, const std::optional<std::string>& value);
  OpsFields& flag(std::string_view key, bool value);
  template <std::integral Int>
    requires(!std::same_as<Int, bool>)
  OpsFields& number(std::string_view key, Int value) {
    return raw(key, std::to_string(value));
  }
  // A number written with exactly `places` decimals ("1.000").
  OpsFields& decimals(std::string_view key, double value, int places);
  // A value that is already JSON (an array of numbers, a nested object).
  OpsFields& raw(std::string_view key, std::string_view json);
  // The pairs of `more`, after these.
  OpsFields& append(const OpsFields& more);

  const std::string& str() const { return text_; }
  bool empty() const { return text_.empty(); }

 private:
  void key(std::string_view name);

  std::string text_;
};

// Writes one line with the built fields to the process-wide log (ops_log.h).
void write_ops_event(std::string_view event, const OpsFields& fields);

}  // namespace tovenix::core
