#pragma once
// The documents subsystem's host side: the document window and its requests, the welcome tour window
// and the user guide window. One DocsHost lives as long as the process.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/lock.h"
#include "base/result.h"
#include "core/app.h"
#include "core/dispatcher.h"
#include "docs/doc_state.h"
#include "docs/document_service.h"
#include "docs/window_placement.h"
#include "frontend/window_labels.h"

namespace tovenix::docs {

inline constexpr std::string_view kDocLabel = frontend::labels::kDoc;
inline constexpr std::string_view kTourLabel = frontend::labels::kOnboarding;
inline constexpr std::string_view kGuideLabel = frontend::labels::kUserGuide;

class DocsHost final : public DocumentService {
 public:
  // `resource_folder` holds licenses/THIRD-PARTY-LICENSES.txt; none when it cannot be resolved.
  DocsHost(core::App& app, std::optional<std::filesystem::path> resource_folder);

  // ---- the document window (main thread unless said otherwise) ----
  // Any thread: the whole `open_doc` command.
  Status open_doc(std::string_view caller_label, const DocRequest& request);
  std::optional<DocRecord> read_current();
  // Any thread: hides "doc" and brings its opener back.
  void go_back();
  Status show_doc_window(std::optional<LogicalPoint> placement, std::string_view id);

  // ---- the welcome tour and the user guide (main thread) ----
  void show_tour_window();
  void set_tour_seen();
  void show_user_guide_window(std::optional<std::string> source);
  void hide_user_guide_window(std::optional<std::string> source);

  // Any thread: what the core calls from start-up and the tray.
  bool built() const override { return true; }
  void show_tour_window_on_main() override;
  void show_user_guide_window_on_main(std::optional<std::string> source) override;
  void language_changed() override;

  core::App& app() { return app_; }

 private:
  std::optional<std::string> read_licences() const;
  std::optional<LogicalPoint> placement_next_to(std::string_view label, double width, double height) const;
  // The monitor a help window opens on when nothing places it: the one holding the middle of the window
  // that asked, else the one under the pointer (the tray's menu was used there), else the first.
  std::optional<tovenix::DesktopRect> opening_monitor(std::optional<std::string_view> source) const;
  // Gives a window about to be made the place that centres it on that monitor. A place the program
  // gives is one the window manager keeps, also when the window is hidden and shown again.
  void centre_new_window(platform::WindowOptions& options, std::optional<std::string_view> source) const;
  // Shows the window and gives it the focus once its page has something to show.
  void reveal(std::string_view label);
  void on_tour_close_request();
  void on_doc_close_request();
  void on_guide_close_request();

  core::App& app_;
  std::optional<std::filesystem::path> resource_folder_;
  // The window that last opened the guide; none when the tray did. Lenient, like the document state.
  Locked<std::optional<std::string>> guide_source_;
};

// The error of a main-thread step that could not run: "Tovenix could not {stage} the document window: {reason}".
std::string doc_window_error(std::string_view stage, std::string_view reason);

}  // namespace tovenix::docs
