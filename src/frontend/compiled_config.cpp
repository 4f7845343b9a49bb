/*
 * Turns the compiled-in settings into the one context the shell runs on. The builder starts from
 * the defaults in CompiledConfig, parses the development address and the version out of their text
 * forms, then adds the update settings, the window icon and the access table. Both parsers accept
 * a whole text or give none, so no half-read value leaves them, and the builder answers a none
 * with a panic.
 */
#include "frontend/compiled_config.h"

#include <charconv>
#include <utility>

#include "base/panic.h"
#include "frontend/window_icon.h"

namespace tovenix::frontend {
namespace {

// The build setting TOVENIX_UPDATE_PUBLIC_KEY (src/CMakeLists.txt), empty unless a key is given.
constexpr std::string_view kUpdatePublicKey = TOVENIX_UPDATE_PUBLIC_KEY;

// A decimal number without sign or leading zero (except "0" itself), as semantic versions write them.
std::optional<int> read_version_number(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for int comes back as an error, and an end short of the text means stray
  // characters, as in "3x".
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Dot-separated identifiers of letters, digits and hyphens, none empty.
bool valid_identifiers(std::string_view text) {
  if (text.empty()) return false;
  std::size_t run = 0;
  for (char c : text) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (c == '.') {
      // An empty run here is a leading or doubled dot; the final return catches a trailing one.
      if (run == 0) return false;
      run = 0;
    } else if (ok) {
      ++run;
    } else {
      return false;
    }
  }
  return run > 0;
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  // The build part is cut first because it may hold hyphens itself: in "1.2.3+a-b" a search for
  // "-" first would take "b" for a pre-release.
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    version.build = std::string(text.substr(plus + 1));
    if (!valid_identifiers(version.build)) return std::nullopt;
    text = text.substr(0, plus);
  }
  // After this cut no "-" is left in the text, so from_chars, which accepts a minus sign, never
  // sees one.
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(text.substr(dash + 1));
    if (!valid_identifiers(version.pre_release)) return std::nullopt;
    text = text.substr(0, dash);
  }
  int* parts[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = i < 2 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return std::nullopt;
    auto number = read_version_number(text.substr(0, dot));
    if (!number) return std::nullopt;
    *parts[i] = *number;
    text = i < 2 ? text.substr(dot + 1) : std::string_view{};
  }
  return version;
}

std::optional<DevServer> parse_dev_server(std::string_view url) {
  constexpr std::string_view kScheme = "http://";
  if (!url.starts_with(kScheme)) return std::nullopt;
  url.remove_prefix(kScheme.size());
  if (url.ends_with('/')) url.remove_suffix(1);
  // The last colon is the one before the port; "[::1]:1420" has others inside the host.
  const std::size_t colon = url.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  DevServer server{std::string(url.substr(0, colon)), 0};
  if (server.host != "127.0.0.1" && server.host != "localhost" && server.host != "[::1]") return std::nullopt;
  const std::string_view port = url.substr(colon + 1);
  auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), server.port);
  // The port is read straight into 16 bits, so 70000 is an error instead of wrapping round; an
  // empty port fails too.
  if (error != std::errc{} || end != port.data() + port.size() || server.port == 0) return std::nullopt;
  return server;
}

AppContext build_app_context(EmbeddedAssets assets) {
  AppContext context;
  CompiledConfig& config = context.config;
  auto dev_server = parse_dev_server(config.dev_server_url);
  if (!dev_server) panic("the development server address does not parse");
  config.dev_server = std::move(*dev_server);
  config.facility_settings.emplace("update", UpdateFacilitySettings{kUpdatePublicKey, true});

  context.assets = std::make_shared<const EmbeddedAssets>(std::move(assets));
  // Reads from the shared table, so it must follow the move of `assets` above.
  context.default_window_icon = load_default_window_icon(*context.assets, kLargeIconSize);

  auto version = parse_semantic_version(config.version);
  if (!version) panic("invalid package version");
  context.package.version = std::move(*version);

  context.access = std::make_shared<const AccessTable>(build_access_table());
  return context;
}

}  // namespace tovenix::frontend
