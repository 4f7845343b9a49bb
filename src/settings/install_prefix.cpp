#include "settings/install_prefix.h"

#include <random>

#include "base/file_io.h"
#include "settings/update_service.h"

namespace tovenix::settings {
namespace {

namespace fs = std::filesystem;

// Whether this user may create files in `folder`: a probe file is made and removed again. Asking the
// file system, not the folder's mode, is what holds for root too, and for a place that is no folder.
Status check_writable(const fs::path& folder) {
  const fs::path probe = folder / (".tovenix-update-probe-" + std::to_string(std::random_device{}()));
  auto written = write_new_file(probe, "", 0600);
  if (!written) return fail(written.error());
  if (!*written) return fail("a file stands in the way");
  remove_file_quietly(probe);
  return {};
}

}  // namespace

std::expected<fs::path, PrefixRefusal> updatable_install_prefix(core::App& app) {
  if (!app.platform.login_item) return std::unexpected(PrefixRefusal{kNotInstalled, "the program's own path is unknown"});
  auto exe = app.platform.login_item->executable_path();
  if (!exe) return std::unexpected(PrefixRefusal{kNotInstalled, exe.error()});
  const fs::path program(*exe);
  const fs::path bin = program.parent_path();
  if (program.filename() != "tovenix" || bin.filename() != "bin") {
    return std::unexpected(PrefixRefusal{kNotInstalled, "not installed in a bin folder: " + program.string()});
  }
  const fs::path prefix = bin.parent_path();
  for (const fs::path& folder : {prefix, bin}) {
    if (auto writable = check_writable(folder); !writable) {
      return std::unexpected(PrefixRefusal{kPrefixReadOnly, folder.string() + " is not writable (" + writable.error() + ")"});
    }
  }
  return prefix;
}

}  // namespace tovenix::settings
