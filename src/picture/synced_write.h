#pragma once
// Safe replacement of a file the user saves: the data goes into a hidden temporary file beside the
// target, is flushed to disk and moved over the target, so that the target is always either the old
// file or the complete new one. Any thread; no lock.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tovenix::picture {

// A reserved temporary file beside a target. Releasing one that was not committed deletes its file.
class TempSibling {
 public:
  TempSibling(std::filesystem::path target, std::filesystem::path temp_path);
  TempSibling(TempSibling&& other) noexcept;
  TempSibling& operator=(TempSibling&&) = delete;
  TempSibling(const TempSibling&) = delete;
  TempSibling& operator=(const TempSibling&) = delete;
  ~TempSibling();

  const std::filesystem::path& target() const { return target_; }
  const std::filesystem::path& temp_path() const { return temp_path_; }
  bool committed() const { return committed_; }
  void mark_committed() { committed_ = true; }

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_path_;
  bool committed_ = false;
  bool owns_ = true;
};

// ".tovenix-tmp-<pid>-<sequence>", then "." and the target's extension when it has one. The whole
// name stays within 240 bytes: the extension is cut at a character boundary, or left out when the
// rest is 239 bytes or longer.
std::string temp_sibling_name(std::string_view target_file_name, std::uint32_t process_id, std::uint64_t sequence);

// Creates an empty temporary file beside `target`, taking the next number of the process-wide
// sequence for each attempt.
Result<TempSibling> make_temp_sibling_path(const std::filesystem::path& target);

// Flushes the temporary file (the caller has written and closed it), moves it over the target and
// flushes the folder, so the new file is on disk when this returns. The temporary file is gone
// afterwards in every case; a failed move leaves the old target untouched.
Result<std::filesystem::path> write_file_synced(TempSibling sibling);

}  // namespace tovenix::picture
