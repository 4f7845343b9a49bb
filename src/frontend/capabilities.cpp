/*
 * Decides which commands a page may call, from command lists fixed at compile time and the label
 * patterns of the application's windows. build_access_table turns each module's list into a
 * described permission set and into entries of the allowed map, all holding the same grant.
 * AccessTable::check then sends names with a colon through the denied and allowed maps, where a
 * grant counts when the page is local and a window or web view label matches. Names without a
 * colon take a shorter path that reads neither map.
 */
#include "frontend/capabilities.h"

#include <algorithm>
#include <array>

#include "base/panic.h"
#include "frontend/window_labels.h"
#include "platform/webview_shell.h"

namespace tovenix::frontend {
namespace {


// The default set of each built-in module, as command names within the module.
struct Module {
  std::string_view name;
  std::string_view description;
  // Views one of the constexpr arrays below, which last as long as the program.
  std::span<const std::string_view> defaults;
};

// The sizes of these arrays are written out by hand: one larger than its list still compiles and
// leaves empty names at the end, which would become keys such as "application:".
constexpr std::array<std::string_view, 8> kApplication = {
    "name",         "version",         "identifier", "bundle_type", "shell_version", "supports_multiple_windows",
    "add_listener", "remove_listener",
};
constexpr std::array<std::string_view, 4> kEvents = {"listen", "unlisten", "emit", "emit_to"};
constexpr std::array<std::string_view, 5> kImages = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr std::array<std::string_view, 22> kMenus = {
    "new",
    "append",
    "prepend",
    "insert",
    "remove",
    "remove_at",
    "items",
    "get",
    "popup",
    "create_default",
    "set_as_app_menu",
    "set_as_window_menu",
    "set_as_windows_menu",
    "set_as_help_menu",
    "text",
    "set_text",
    "is_enabled",
    "set_enabled",
    "is_checked",
    "set_checked",
    "set_accelerator",
    "set_icon",
};
constexpr std::array<std::string_view, 8> kPaths = {
    "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory",
};
constexpr std::array<std::string_view, 1> kResources = {"close"};
constexpr std::array<std::string_view, 12> kTray = {
    "new",      "get_by_id",   "remove_by_id", "set_icon",    "set_icon_as_template", "set_icon_with_as_template",
    "set_menu", "set_tooltip", "set_title",    "set_visible", "set_temp_dir_path",    "set_show_menu_on_left_click",
};
constexpr std::array<std::string_view, 4> kWebviews = {"list", "position", "size", "toggle_devtools"};
// 27 read-only queries and the maximise toggle.
constexpr std::array<std::string_view, 28> kWindowDefaults = {
    "title",
    "theme",
    "inner_position",
    "outer_position",
    "inner_size",
    "outer_size",
    "scale_factor",
    "current_monitor",
    "primary_monitor",
    "available_monitors",
    "monitor_from_point",
    "cursor_position",
    "list",
    "is_focused",
    "is_visible",
    "is_minimized",
    "is_maximized",
    "is_fullscreen",
    "is_decorated",
    "is_resizable",
    "is_closable",
    "is_maximizable",
    "is_minimizable",
    "is_enabled",
    "is_always_on_top",
    "is_always_on_bottom",
    "is_content_protected",
    "toggle_maximize",
};
// Beyond the default set, the commands that change the calling window.
constexpr std::array<std::string_view, 7> kWindowChanges = {
    "close", "hide", "set_focus", "set_size", "set_title", "show", "start_dragging",
};
// The facilities the host drives itself; nothing of theirs is granted.
constexpr std::array<std::string_view, 5> kGlobalShortcut = {
    "is_registered", "register", "register_all", "unregister", "unregister_all",
};
constexpr std::array<std::string_view, 4> kUpdate = {"check", "download", "install", "download_and_install"};

// Adding a command to one of these lists also grants it to every application window, since
// build_access_table reads the same lists for the descriptions and for the allowed map.
constexpr std::array<Module, 9> kModules = {{
    {"application", "The application's name, versions and identifier, and its event listeners.", kApplication},
    {"events", "Listening to events and emitting them to every window or to one.", kEvents},
    {"images", "Images from bytes, files or pixels, and their pixels and size.", kImages},
    {"menus", "Menus and their items, and which menu belongs to the application or a window.", kMenus},
    {"paths", "Path handling and the known folders.", kPaths},
    {"resources", "Closing a handle the shell gave the page.", kResources},
    {"tray", "Tray icons: their picture, menu, tooltip, title and visibility.", kTray},
    {"webviews", "The web views of the application, their position and size, the developer tools.", kWebviews},
    {"windows", "Read-only queries of the windows and the maximise toggle.", kWindowDefaults},
}};

// The colon put in here is what is_builtin_command looks for, so "windows" and "close" become
// "windows:close", a built-in name.
std::string key(std::string_view module, std::string_view command) {
  return std::string(module) + ":" + std::string(command);
}

PermissionSet default_set(std::string_view module, std::string_view description,
                          std::span<const std::string_view> commands) {
  PermissionSet set{key(module, "default"), std::string(description), {}};
  for (std::string_view command : commands) set.commands.push_back(key(module, command));
  return set;
}

// Only window patterns are filled in, so the grant is matched by window label. A pattern that does
// not compile is a mistake in the program's own label table, hence the panic instead of an error
// result.
CommandGrant the_grant() {
  CommandGrant grant;
  for (const WindowLabel& entry : window_labels()) {
    auto pattern = LabelPattern::compile(grant_pattern(entry));
    if (!pattern) panic("a window label pattern does not compile: " + pattern.error());
    grant.windows.push_back(std::move(*pattern));
  }
  return grant;
}

bool grant_counts(const CommandGrant& grant, const AccessRequest& request) {
  if (!request.local_page) return false;  // every grant is for the local context alone
  auto admits = [](std::string_view label) { return [label](const LabelPattern& p) { return p.admits(label); }; };
  // One matching label is enough, whether it is the window's or the web view's.
  return std::any_of(grant.windows.begin(), grant.windows.end(), admits(request.window_label)) ||
         std::any_of(grant.webviews.begin(), grant.webviews.end(), admits(request.webview_label));
}

bool any_counts(const std::map<std::string, std::vector<CommandGrant>, std::less<>>& table,
                const AccessRequest& request) {
  // A command with no entry has no grants and so counts as no match, in the denied map as well as
  // in the allowed one.
  auto found = table.find(request.command);
  if (found == table.end()) return false;
  return std::any_of(found->second.begin(), found->second.end(),
                     [&](const CommandGrant& grant) { return grant_counts(grant, request); });
}

// check uses this text for each of its refusals, so the message does not tell a denied command
// from one that was never granted.
std::string refusal(const AccessRequest& request) {
  return "command " + std::string(request.command) + " is not allowed in window \"" +
         std::string(request.window_label) + "\"";
}

}  // namespace

// Splits the text at its stars: "a*b*c" becomes "a", "b", "c", and "a*" becomes "a" and an empty
// piece. Other characters are tested one at a time against the shell's label rule, so the star is
// the only special one.
Result<LabelPattern> LabelPattern::compile(std::string_view text) {
  if (text.empty()) return fail("empty window label pattern");
  LabelPattern pattern;
  pattern.text_ = std::string(text);
  std::string piece;
  for (char c : text) {
    if (c == '*') {
      pattern.pieces_.push_back(std::move(piece));
      // A moved-from string has no specified content, so it is cleared before the next piece is
      // gathered.
      piece.clear();
    } else if (platform::is_valid_window_label(std::string_view(&c, 1))) {
      piece.push_back(c);
    } else {
      return fail("window label pattern \"" + pattern.text_ + "\" holds a character no label can hold");
    }
  }
  // Pushed even when empty, so there is always at least one piece for admits to read, and a
  // closing star leaves an empty last piece that every label ends with.
  pattern.pieces_.push_back(std::move(piece));
  return pattern;
}

// With n stars there are n + 1 pieces: the first must start the label, the last must end it, and
// the ones between must appear in order; taking each at its earliest place never loses a match.
bool LabelPattern::admits(std::string_view label) const {
  if (pieces_.size() == 1) return label == pieces_.front();
  const std::string& first = pieces_.front();
  const std::string& last = pieces_.back();
  // The length test keeps the first and last pieces from sharing characters: "ab*ba" does not
  // admit "aba", as 3 < 4. It also keeps the subtraction below from wrapping.
  if (label.size() < first.size() + last.size() || !label.starts_with(first) || !label.ends_with(last)) {
    return false;
  }
  std::string_view middle = label.substr(first.size(), label.size() - first.size() - last.size());
  // For "a*b*c" and "axbyc" the middle is "xby"; "b" is found at 1 and "y" remains. The empty
  // piece between two adjacent stars is found at 0 and removes nothing.
  for (std::size_t i = 1; i + 1 < pieces_.size(); ++i) {
    const std::size_t at = middle.find(pieces_[i]);
    if (at == std::string_view::npos) return false;
    middle.remove_prefix(at + pieces_[i].size());
  }
  return true;
}

Status AccessTable::check(const AccessRequest& request) const {
  if (!is_builtin_command(request.command)) {
    if (request.local_page && !own_command_grants) return {};
    return fail(refusal(request));
  }
  // Denials come first, so a command that is both denied and allowed for the same window is
  // refused.
  if (any_counts(denied, request)) return fail(refusal(request));
  if (!any_counts(allowed, request)) return fail(refusal(request));
  return {};
}

bool is_builtin_command(std::string_view command) { return command.find(':') != std::string_view::npos; }


bool is_app_window_label(std::string_view label) {
  // Compiled once, on the first call, and shared by later ones; the patterns are those the access
  // table is built from, so both agree on what an application window is.
  static const CommandGrant grant = the_grant();
  return std::any_of(grant.windows.begin(), grant.windows.end(),
                     [label](const LabelPattern& p) { return p.admits(label); });
}

AccessTable build_access_table() {
  AccessTable table;
  // Holds the names of other sets, such as "menus:default", rather than commands.
  PermissionSet grouping{"shell:default", "The default sets of every built-in module.", {}};
  for (const Module& module : kModules) {
    table.permissions.push_back(default_set(module.name, module.description, module.defaults));
    grouping.commands.push_back(key(module.name, "default"));
  }
  table.permissions.push_back(std::move(grouping));
  // This set and the next are only described: no entry for them goes into the allowed map, so
  // check refuses "update:install".
  table.permissions.push_back(default_set("global-shortcut", "Registering global shortcuts.", kGlobalShortcut));
  table.permissions.push_back(default_set("update", "Checking for, downloading and installing updates.", kUpdate));

  const CommandGrant grant = the_grant();
  for (const Module& module : kModules) {
    for (std::string_view command : module.defaults) table.allowed[key(module.name, command)] = {grant};
  }
  // These go straight into the allowed map, so "windows:default" does not list them although they
  // are granted.
  for (std::string_view command : kWindowChanges) table.allowed[key("windows", command)] = {grant};
  return table;
}

}  // namespace tovenix::frontend
