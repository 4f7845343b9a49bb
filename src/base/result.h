#pragma once
// Every operation that can fail returns a Result: the value, or an error text meant for a log line or
// for the user. Nothing is thrown across a command.

#include <expected>
#include <string>

namespace tovenix {

template <class T>
using Result = std::expected<T, std::string>;

using Status = Result<void>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace tovenix
