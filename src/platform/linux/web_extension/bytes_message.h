#pragma once
// What the shell and its web-process extension say to each other about byte replies. A reply's bytes
// travel in a sealed memory file whose descriptor rides with the message; the page's main world gets
// them as an ArrayBuffer, held under the reply's ticket until the page's `invoke` takes it.
//
// Shared by the program and the extension's own library, so it uses nothing but the C++ library.

#include <string_view>

namespace tovenix::platform::linux {

// Shell to page: parameters "(tt)" (the ticket, the byte count) and one descriptor.
// The extension answers with the same name and a boolean: whether the page now holds the bytes.
inline constexpr std::string_view kBytesMessage = "tovenix:bytes";
inline constexpr std::string_view kBytesParameters = "(tt)";
inline constexpr std::string_view kBytesReplyParameters = "(b)";

// The bridge's hidden function that takes the bytes: __TOVENIX__.__bytes(ticket, arrayBuffer).
inline constexpr std::string_view kBridgeObject = "__TOVENIX__";
inline constexpr std::string_view kTakeBytesFunction = "__bytes";

}  // namespace tovenix::platform::linux
