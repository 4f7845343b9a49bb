#include "record/temp_recording_path.h"

#include <system_error>

namespace tovenix::record {

namespace fs = std::filesystem;

Result<fs::path> make_temp_recording_path(const platform::Folders& folders) {
  Result<fs::path> temp = folders.private_temp();
  if (!temp) return fail("The recording folder is not available: " + temp.error());
  const fs::path folder = *temp / kRecordFolderName;
  std::error_code error;
  fs::create_directory(folder, error);
  // The private folder is ours alone, so what stands at this name was made by us; a link or a file
  // there would still be refused rather than written through.
  if (fs::is_symlink(fs::symlink_status(folder, error)) || !fs::is_directory(fs::symlink_status(folder, error))) {
    return fail("The recording folder is not available: " + folder.filename().string() + " is not a folder.");
  }
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
  return folder / kRecordFileName;
}

fs::path temp_recording_path_or_empty(const platform::Folders& folders) {
  Result<fs::path> temp = folders.private_temp();
  if (!temp) return {};
  return *temp / kRecordFolderName / kRecordFileName;
}

}  // namespace tovenix::record
