#pragma once
// The desktop's own dialog for choosing where to save a file.

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"

namespace tovenix::platform {

struct SaveDialogOptions {
  std::string title;
  // One filter: its shown name ("PNG") and the extension it matches, without the dot ("png").
  std::string filter_name;
  std::string filter_extension;
  std::optional<std::filesystem::path> folder;  // where the dialog starts
  std::string file_name;                        // the proposed name
  // The window the dialog is modal to, by its web-view label; none or an unknown label: no parent.
  std::optional<std::string> parent_label;
};

class SaveDialog {
 public:
  virtual ~SaveDialog() = default;

  // Shows the dialog and returns when it closes: the chosen absolute path, or none when the user
  // cancelled. Main thread only; the main loop keeps running while the dialog is open (other calls
  // may arrive meanwhile). The user is asked before an existing file is replaced.
  virtual Result<std::optional<std::filesystem::path>> ask(const SaveDialogOptions& options) = 0;
};

}  // namespace tovenix::platform
