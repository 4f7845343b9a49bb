#pragma once
// What crosses the page bridge: a command call from a window's page, and its one reply. The shell
// hands calls to the command handler the application registers; the handler answers each call
// exactly once, from any thread, through its responder.

#include <functional>
#include <string>
#include <utility>

namespace tovenix::platform {

struct CommandCall {
  std::string name;
  std::string args_json;     // the JSON object of arguments as the page sent it
  std::string window_label;  // the calling window, taken from the web view that made the request
};

struct CommandReply {
  enum class Kind { Json, Bytes, Error };
  Kind kind = Kind::Json;
  std::string body;  // JSON text, raw bytes (delivered to the page as an ArrayBuffer), or the error text

  static CommandReply json(std::string text) { return {Kind::Json, std::move(text)}; }
  static CommandReply bytes(std::string data) { return {Kind::Bytes, std::move(data)}; }
  static CommandReply error(std::string text) { return {Kind::Error, std::move(text)}; }
};

using Responder = std::function<void(CommandReply)>;
using CommandHandler = std::function<void(CommandCall, Responder)>;

}  // namespace tovenix::platform
