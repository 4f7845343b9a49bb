/*
 * Joins pairs into one JSON fragment without outer braces: text and raw start each pair through
 * key, and the other value kinds go through those two.
 */
#include "core/ops_fields.h"

#include "base/text.h"
#include "core/ops_sanitizer.h"

namespace tovenix::core {

void OpsFields::key(std::string_view name) {
  // Empty text_ means no pair yet, so the first one gets no comma.
  if (!text_.empty()) text_ += ',';
  text_ += quote_json_string(name);
  text_ += ':';
}

OpsFields& OpsFields::text(std::string_view name, std::string_view value) {
  key(name);
  text_ += quote_json_string(value);
  return *this;
}

OpsFields& OpsFields::maybe_text(std::string_view name, const std::optional<std::string>& value) {
  if (!value) return raw(name, "null");
  return text(name, std::string_view(*value));
}

OpsFields& OpsFields::flag(std::string_view name, bool value) { return raw(name, value ? "true" : "false"); }

OpsFields& OpsFields::decimals(std::string_view name, double value, int places) {
  return raw(name, fixed_decimals(value, places));
}

OpsFields& OpsFields::raw(std::string_view name, std::string_view json) {
  key(name);
  // Goes in unquoted and unchecked, so it must already be complete JSON.
  text_ += json;
  return *this;
}

OpsFields& OpsFields::append(const OpsFields& more) {
  // Without this, an empty `more` would leave a dangling comma.
  if (more.text_.empty()) return *this;
  if (!text_.empty()) text_ += ',';
  text_ += more.text_;
  return *this;
}

}  // namespace tovenix::core
