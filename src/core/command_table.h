#pragma once
// The program's command vocabulary: every command a page may call, with the arguments it reads (key and
// type, in decoding order), the shape of its reply (wire_types.h), where it runs (on the main thread
// during the call, or as a task on the task runtime) and the subsystem that owns it. Four commands are
// handled by the dispatcher itself. The table is fixed at build time; the handlers are attached
// separately (dispatcher.h), and the page's types are generated from it (tools/page_contract.cpp).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/command_args.h"
#include "core/subsystem.h"
#include "core/wire_types.h"

namespace tovenix::core {

enum class CommandMode : std::uint8_t {
  Main,  // synchronous, on the main thread while the dispatcher is being called
  Task,  // asynchronous, on the task runtime's workers; answers from there
};

inline constexpr std::size_t kMaxCommandArgs = 12;  // add_rectangle reads twelve keys
inline constexpr std::size_t kMinCommandNameLength = 7;
inline constexpr std::size_t kMaxCommandNameLength = 30;

// What a successful answer carries: JSON text, or raw bytes (an ArrayBuffer on the page).
enum class ReplyKind : std::uint8_t { Json, Bytes };

struct CommandDef {
  std::string_view name;
  CommandMode mode = CommandMode::Main;
  ReplyKind reply = ReplyKind::Json;
  WireType reply_type = wire::unknown;  // Bytes exactly when `reply` is
  Subsystem owner = Subsystem::Capture;
  std::array<ArgDef, kMaxCommandArgs> arg_storage{};
  std::size_t arg_count = 0;
  // The source file, from the repository's root, that registers the command's handler; a test checks
  // that it does.
  std::string_view handler_file;
  // Why no page calls the command, for the few kept without a caller; empty for every other. A test
  // checks both ways against the page's sources.
  std::string_view no_page_caller;

  std::span<const ArgDef> args() const { return {arg_storage.data(), arg_count}; }
};

// Every command, grouped by owner.
std::span<const CommandDef> command_table();

// The position of a command in the table: exact, case-sensitive comparison of every byte. Names
// outside the table's length range are unknown without any comparison.
std::optional<std::size_t> find_command(std::string_view name);
const CommandDef* find_command_def(std::string_view name);

// "the screen capture subsystem", "the recording engine", ...
std::string_view subsystem_name(Subsystem owner);

// The error of a command whose handler (or a service it needs) is not part of this build:
// "<name> is not available in this build: <subsystem> is not built yet."
std::string not_available_error(const CommandDef& def);
std::string not_available_error(std::string_view command);

}  // namespace tovenix::core
