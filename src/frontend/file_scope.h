#pragma once
// The file protocol's scope: the only local files a page may load. The scope is one pattern such as
// "$TEMP/tovenix-record/*", where "$TEMP" is the program's private temporary folder and "*" matches
// within one path component (it never crosses "/"). A request is matched on its canonical path, after
// every symbolic link is resolved, so neither ".." nor a link can reach a file outside; only regular
// files are served.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/webview_shell.h"

namespace tovenix::frontend {

class FileScope final : public platform::FileAccess {
 public:
  using TempFolder = std::function<Result<std::filesystem::path>()>;

  // `pattern` must begin with "$TEMP/"; another pattern admits nothing. `temp_folder` is asked on
  // every request, so a folder made later is found.
  FileScope(std::string_view pattern, TempFolder temp_folder);

  // The canonical path of a file the scope admits, or the status that refuses the request: 404 for a
  // missing file the pattern would admit, 403 for everything else.
  std::expected<std::filesystem::path, int> resolve(std::string_view path) const;

  platform::FilePlan plan(std::string_view path, std::optional<std::string_view> range) const override;

 private:
  bool matches(const std::filesystem::path& relative) const;

  std::vector<std::string> components_;  // the pattern after "$TEMP/", one entry per component
  TempFolder temp_folder_;
};

// The type a file goes out as, by its extension; "application/octet-stream" when it is none we know.
std::string_view file_content_type(const std::filesystem::path& file);

}  // namespace tovenix::frontend
