#pragma once
// One save's or copy's export as the page sees it: a number of its own, a cancel flag the page can set
// through record_export_cancel, and "record-export-progress" events to every window while it runs.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "record/export/export_recording.h"

namespace tovenix::core {
class App;
}

namespace tovenix::record::edit {

class ExportRun {
 public:
  ExportRun(core::App& app, std::string format);
  ~ExportRun();
  ExportRun(const ExportRun&) = delete;
  ExportRun& operator=(const ExportRun&) = delete;

  std::uint64_t id() const { return id_; }
  const ExportWatch& watch() const { return watch_; }

 private:
  core::App& app_;
  std::uint64_t id_;
  std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
  ExportWatch watch_;
};

}  // namespace tovenix::record::edit
