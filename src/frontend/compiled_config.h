#pragma once
// The application's compiled-in identity and configuration. `build_app_context` makes one AppContext per
// process, on the start-up thread, and the shell keeps it for the rest of the process; nothing changes
// it afterwards, so any thread reads it without a lock.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/capabilities.h"
#include "frontend/embedded_assets.h"
#include "platform/webview_shell.h"

namespace tovenix::frontend {

// Read by the update facility: the key that signs updates and whether a signature must name the
// version it was signed for.
struct UpdateFacilitySettings {
  std::string_view public_key;  // a build setting; empty: the build carries no key
  bool signed_version_required = true;
};

// Where the page is served while it is developed. The built program never connects to it.
struct DevServer {
  std::string host;
  std::uint16_t port = 0;
};

struct CompiledConfig {
  std::string_view product_name = "Tovenix";
  std::string_view version = "0.3.0";
  // Names the per-user folders: settings.conf under the configuration folder, the web views' data
  // (the page's local storage) under the local data folder.
  std::string_view identifier = "com.tovenix.desktop";
  // The only local files the page may load through the file protocol.
  std::string_view file_scope = "$TEMP/tovenix-record/*";
  // Where the page build leaves the files that are compiled in, relative to the project's root.
  std::string_view page_folder = "web/dist";
  std::string_view dev_server_url = "http://127.0.0.1:1420";
  DevServer dev_server;
  // No window is declared: every window is created by code at run time. No tray icon either (it is
  // made in code), and no content-security policy is added to the page.
  std::vector<std::string_view> windows;
  bool tray_icon_declared = false;
  std::optional<std::string_view> content_security_policy;
  // The web views come from the system's WebKitGTK; there is no runtime folder to point at.
  std::array<std::string_view, 5> package_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                   "icons/icon.icns", "icons/icon.ico"};
  std::string_view installer_license = "legal/INSTALLER-LICENSE.txt";
  // Settings of the shell's facilities by name: one entry, "update". The global-shortcut facility
  // takes none.
  std::map<std::string, UpdateFacilitySettings, std::less<>> facility_settings;
};

struct SemanticVersion {
  int major = 0, minor = 0, patch = 0;
  std::string pre_release;
  std::string build;
};

struct PackageDetails {
  std::string_view name = "Tovenix";
  SemanticVersion version;
  std::string_view authors = "Tovenix";
  std::string_view description = "Tovenix desktop shell";
  std::string_view package_name = "tovenix";
};

struct AppContext {
  CompiledConfig config;
  // The embedded page files, behind the shell's asset-provider interface.
  std::shared_ptr<const EmbeddedAssets> assets;
  std::optional<platform::RgbaImage> default_window_icon;
  PackageDetails package;
  std::shared_ptr<const AccessTable> access;
};

// "major.minor.patch", optionally with "-pre-release" and "+build"; none when the text is not one.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// "http://host:port" with a loopback host; none when the text is not one.
std::optional<DevServer> parse_dev_server(std::string_view url);

// Builds the context around the asset table that start-up made. It reports no error: a constant that
// does not parse is a panic (start-up then ends the process with code 101).
AppContext build_app_context(EmbeddedAssets assets = embedded_assets());

}  // namespace tovenix::frontend
