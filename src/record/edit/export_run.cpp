#include "record/edit/export_run.h"

#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/event_table.h"

namespace tovenix::record::edit {

ExportRun::ExportRun(core::App& app, std::string format)
    : app_(app), id_(app.data.record_edit.last_export.fetch_add(1) + 1) {
  app_.data.record_edit.exports.lock()->emplace(id_, cancelled_);
  watch_.cancelled = cancelled_.get();
  watch_.progress = [&app, id = id_, format = std::move(format)](double done) {
    if (!app.platform.shell) return;
    // A page that misses an event only shows a stale figure; the export goes on regardless.
    (void)app.platform.shell->emit(core::events::kRecordExportProgress,
                                   nlohmann::json{{"id", id}, {"format", format}, {"done", done}}.dump());
  };
  watch_.progress(0);
}

ExportRun::~ExportRun() { app_.data.record_edit.exports.lock()->erase(id_); }

}  // namespace tovenix::record::edit
