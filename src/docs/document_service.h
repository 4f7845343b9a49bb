#pragma once
// What the core and the other subsystems ask of the documents (welcome tour, user guide). `App::docs`
// holds one; this base class is the absent subsystem, and its install() puts its own in its place.

#include <optional>
#include <string>

#include "core/unavailable.h"

namespace tovenix::docs {

class DocumentService {
 public:
  virtual ~DocumentService() = default;
  virtual bool built() const { return false; }

  virtual void show_tour_window_on_main() { core::note_missing_service("show_tour_window_on_main"); }
  // `source_label` is the window that asked, none for the tray.
  virtual void show_user_guide_window_on_main(std::optional<std::string> source_label) {
    (void)source_label;
    core::note_missing_service("show_user_guide_window_on_main");
  }
  // The interface language changed: the user guide, when open, is retitled. Main thread.
  virtual void language_changed() {}
};

}  // namespace tovenix::docs
