#pragma once
// A save dialog that answers as the test scripts it and remembers what it was asked.

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/save_dialog.h"

namespace tovenix::platform::fake {

class FakeSaveDialog final : public SaveDialog {
 public:
  // The next answers, oldest first; with none left the dialog is cancelled.
  std::vector<Result<std::optional<std::filesystem::path>>> answers;
  std::vector<SaveDialogOptions> asked;

  Result<std::optional<std::filesystem::path>> ask(const SaveDialogOptions& options) override {
    asked.push_back(options);
    if (answers.empty()) return std::optional<std::filesystem::path>{};
    auto answer = std::move(answers.front());
    answers.erase(answers.begin());
    return answer;
  }
};

}  // namespace tovenix::platform::fake
