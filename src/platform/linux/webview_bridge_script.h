#pragma once
// The script the shell puts into each window's page before any of the page's own scripts run, and the
// calls it evaluates there to deliver host events.

#include <string>
#include <string_view>

namespace tovenix::platform::linux {

// The page origin every window loads, and the shell's two other protocols.
inline constexpr std::string_view kPageScheme = "tovenix";
inline constexpr std::string_view kInvokeScheme = "tovenix-ipc";
inline constexpr std::string_view kFileScheme = "tovenix-file";
inline constexpr std::string_view kAppOrigin = "tovenix://localhost";
inline constexpr std::string_view kInvokeOrigin = "tovenix-ipc://localhost";
inline constexpr std::string_view kFileOrigin = "tovenix-file://localhost";
inline constexpr std::string_view kPageAddress = "tovenix://localhost/index.html";
// The request header that carries the invoke key.
inline constexpr std::string_view kInvokeKeyHeader = "Tovenix-Invoke-Key";

// Whether an address is on the page origin: the only pages the shell shows and answers.
constexpr bool is_app_page_address(std::string_view address) {
  return address == kAppOrigin || (address.starts_with(kAppOrigin) && address[kAppOrigin.size()] == '/');
}

// A JavaScript string literal (double-quoted) holding `text`, which must be UTF-8. Quotes,
// backslashes, control characters and the two JavaScript line terminators are escaped, so the literal
// can be placed in any script without ending it.
std::string js_string_literal(std::string_view text);

// Defines `window.__TOVENIX__` for the window `label`: its label, invoke (a POST to the invoke
// protocol carrying `invoke_key`), listen, emit, the window operations and convertFileSrc. It marks the
// document's root with whether a compositing manager runs (`data-compositing` "on" or "off", starting
// from `compositing` and following the shell's change event).
std::string bridge_script(std::string_view label, std::string_view invoke_key, bool compositing = true);

// Hands one host event to the page's listeners. The payload travels as a string and is parsed in the
// page, so a payload that is not JSON fails there and cannot become code.
std::string dispatch_script(std::string_view event, std::string_view payload_json);

}  // namespace tovenix::platform::linux
