#pragma once
// Which commands a window's page may call. The program's own commands (plain names such as
// "get_language") are open to every window of the application's own page. The shell's built-in
// commands are named "module:command" ("windows:set_size") and pass only with a grant: every built-in
// command of the table below is granted to the thirteen window-label patterns of the application's
// windows, and nothing else is. The table is fixed when the program is built.

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tovenix::frontend {

// A window-label pattern: "*" matches any run of characters (the empty run too), every other character
// itself, with case, over the whole label.
class LabelPattern {
 public:
  // Fails for an empty pattern or one with a character that no label can hold.
  static Result<LabelPattern> compile(std::string_view text);

  bool admits(std::string_view label) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::vector<std::string> pieces_;  // the literal runs between the stars
};

// Where the calling page comes from. Only the application's own page is granted anything.
enum class ExecutionContext { Local };

struct CommandGrant {
  ExecutionContext context = ExecutionContext::Local;
  std::vector<LabelPattern> windows;
  std::vector<LabelPattern> webviews;  // none: grants go by the window's label
};

// One of the shell's permission descriptions: a default set of commands under an identifier.
struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> commands;  // command keys, or the identifiers of other sets for a grouping
};

struct AccessRequest {
  std::string_view command;
  std::string_view window_label;
  std::string_view webview_label;
  bool local_page = false;  // the calling page is one the application serves itself
};

struct AccessTable {
  std::vector<PermissionSet> permissions;
  // By command key, in byte order.
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denied;
  std::map<std::string, std::vector<std::string>, std::less<>> command_scopes;
  std::vector<std::string> global_scopes;
  // The program declares no grants for its own commands, so the table never restricts them.
  bool own_command_grants = false;

  // Lets a call through, or refuses it with an error that names the command.
  Status check(const AccessRequest& request) const;
};

// Whether the name is a built-in shell command ("module:command") rather than one of the program's.
bool is_builtin_command(std::string_view command);

// Whether the grant pattern of an entry of the window label table (window_labels.h) admits the label.
bool is_app_window_label(std::string_view label);

// Builds the table; a pattern that does not compile is a panic.
AccessTable build_access_table();

}  // namespace tovenix::frontend
