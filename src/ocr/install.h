#pragma once
// Text recognition's one registration point: its commands, on the engine threads it starts.

namespace tovenix::core {
class App;
class CommandRegistry;
}  // namespace tovenix::core

namespace tovenix::ocr {

void install(core::App& app, core::CommandRegistry& registry);

}  // namespace tovenix::ocr
