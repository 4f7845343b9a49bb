#pragma once
// The host's declarations, checked against what it sends: a reply to a command must be of the shape the
// command table declares for it, and an event's payload of the shape the event table declares.

#include <optional>
#include <string>
#include <string_view>

#include "core/command_table.h"
#include "core/event_table.h"
#include "core/wire_types.h"
#include "platform/page_bridge.h"

namespace tovenix::testing {

// Why `reply` is not what command `name` declares, or none. Errors carry no declared shape.
inline std::optional<std::string> reply_mismatch(std::string_view name, const platform::CommandReply& reply) {
  const core::CommandDef* def = core::find_command_def(name);
  if (!def || reply.kind == platform::CommandReply::Kind::Error) return std::nullopt;
  const bool declared_bytes = def->reply_type.kind == core::WireKind::Bytes;
  if (reply.kind == platform::CommandReply::Kind::Bytes) {
    return declared_bytes ? std::nullopt : std::optional<std::string>("bytes, where JSON is declared");
  }
  if (declared_bytes) return "JSON, where bytes are declared";
  return core::wire_mismatch(std::string_view(reply.body), def->reply_type);
}

// Why `payload_json` is not what event `name` declares, or none. Events outside the table (the shell's
// own) are not checked here.
inline std::optional<std::string> event_mismatch(std::string_view name, std::string_view payload_json) {
  const core::EventDef* def = core::find_event_def(name);
  if (!def) return std::nullopt;
  return core::wire_mismatch(payload_json, def->payload);
}

}  // namespace tovenix::testing
