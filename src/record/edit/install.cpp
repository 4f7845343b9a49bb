#include "record/edit/install.h"

#include <string>

#include "base/panic.h"
#include "core/app.h"
#include "core/dispatcher.h"
#include "record/edit/edit_commands.h"

namespace tovenix::record::edit {

// The editor keeps no service on the application: others reach it only through its commands.
void install(core::App&, core::CommandRegistry& registry) {
  if (auto added = add_edit_commands(registry); !added)
    panic("the recording editor's commands do not match the command table: " + added.error());
}

}  // namespace tovenix::record::edit
