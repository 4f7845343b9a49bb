#pragma once
// Puts the recording editor (exports and the commands of a finished recording) into the application.

namespace tovenix::core {
class App;
class CommandRegistry;
}  // namespace tovenix::core

namespace tovenix::record::edit {

void install(core::App& app, core::CommandRegistry& registry);

}  // namespace tovenix::record::edit
