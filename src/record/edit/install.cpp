#include "record/edit/install.h"

#include <memory>
#include <string>

#include "base/panic.h"
#include "core/app.h"
#include "core/dispatcher.h"
#include "record/edit/edit_commands.h"
#include "record/recording_edit_service.h"

namespace tovenix::record::edit {
namespace {

class EditService final : public RecordingEditService {
 public:
  bool built() const override { return true; }
};

}  // namespace

void install(core::App& app, core::CommandRegistry& registry) {
  app.record_edit = std::make_unique<EditService>();
  if (auto added = add_edit_commands(registry); !added)
    panic("the recording editor's commands do not match the command table: " + added.error());
}

}  // namespace tovenix::record::edit
