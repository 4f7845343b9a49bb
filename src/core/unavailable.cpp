#include "core/unavailable.h"

#include <string>

#include "core/ops_fields.h"
#include "core/ops_log.h"

namespace tovenix::core {
namespace {

// The key of an "i18n:" message: the text after the prefix, up to its parameter or detail.
std::string_view i18n_key(std::string_view message) {
  constexpr std::string_view kPrefix = "i18n:";
  if (!message.starts_with(kPrefix)) return {};
  message.remove_prefix(kPrefix.size());
  return message.substr(0, message.find_first_of("?#"));
}

}  // namespace

void note_missing_service(std::string_view entry, std::string_view message) {
  OpsFields fields;
  fields.text("service", entry);
  if (const std::string_view key = i18n_key(message); !key.empty()) fields.text("key", key);
  write_ops_event("unavailable", fields);
}

}  // namespace tovenix::core
