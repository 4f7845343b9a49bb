/*
 * Encodes a picture into one of three image formats and stores encoded bytes under a fresh name in
 * a private folder. The two halves are separate: save_clip_file takes bytes that are already
 * encoded, has ensure_clip_folder answer for the folder first and only then lets write_clip_file
 * look for a name in it.
 */
#include "picture/clip_file.h"

#include <string_view>
#include <system_error>
#include <utility>

#include "base/file_io.h"
#include "picture/flatten.h"
#include "picture/jpeg_encode.h"
#include "picture/png_encode.h"
#include "picture/webp_encode.h"
#include "platform/folders.h"

namespace tovenix::picture {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kAttempts = 999;

}  // namespace

Result<ClipFileContent> encode_clip_file(const RgbaImage& image, ClipFormat format) {
  switch (format) {
    case ClipFormat::Jpeg: {
      auto jpeg = encode_jpeg(flatten_onto_white(image), kClipJpegQuality);
      if (!jpeg) return fail("JPEG 编码失败：" + jpeg.error());
      return ClipFileContent{"jpg", std::move(*jpeg)};
    }
    case ClipFormat::Webp: {
      auto webp = encode_webp_lossless(image);
      if (!webp) return fail("WebP 编码失败：" + webp.error());
      return ClipFileContent{"webp", std::move(*webp)};
    }
    // PNG is encoded after the switch, so a value outside the three enumerators also ends as a PNG
    // instead of running off the end of the function.
    case ClipFormat::Png:
      break;
  }
  auto png = encode_png(image);
  if (!png) return fail(png.error());
  return ClipFileContent{"png", std::move(*png)};
}

Result<fs::path> ensure_clip_folder(const platform::Folders& folders) {
  constexpr std::string_view kPrefix = "建剪贴板目录失败：";
  auto temp = folders.private_temp();
  if (!temp) return fail(std::string(kPrefix) + temp.error());
  const fs::path folder = *temp / kClipFolderName;
  std::error_code error;
  // A folder that already exists is no error here, and neither is a link leading to a folder, so
  // success alone does not tell what stands at the path.
  fs::create_directories(folder, error);
  if (error) return fail(std::string(kPrefix) + os_error_text(error.value()));
  // The private folder admits no one else, so what is there now stays there; still, a link in the
  // folder's place is never written through.
  const fs::file_status status = fs::symlink_status(folder, error);
  if (error) return fail(std::string(kPrefix) + os_error_text(error.value()));
  if (fs::is_symlink(status)) return fail(std::string(kPrefix) + "the folder is a symbolic link");
  if (!fs::is_directory(status)) {
    return fail(std::string(kPrefix) + os_error_text(static_cast<int>(std::errc::not_a_directory)));
  }
  return folder;
}

Result<fs::path> write_clip_file(const fs::path& folder, const LocalStamp& stamp, std::string_view extension,
                                 std::string_view bytes) {
  constexpr std::string_view kPrefix = "写剪贴板文件失败：";
  for (std::uint32_t attempt = 0; attempt < kAttempts; ++attempt) {
    const fs::path path = folder / find_free_save_path(folder, stamp, extension);
    // The result has two layers. No value means the system refused the write, which ends the loop;
    // a value of false means the name was taken between the search and the creation, so the loop
    // searches again. Mode 0600 lets only the owner read and write the file.
    auto written = write_new_file(path, bytes, 0600);
    if (!written) return fail(std::string(kPrefix) + written.error());
    if (*written) return path;
  }
  return fail("剪贴板文件重名太多次，这一次没有写成。");
}

Result<fs::path> save_clip_file(const platform::Folders& folders, std::string_view extension,
                                std::string_view bytes) {
  auto folder = ensure_clip_folder(folders);
  if (!folder) return fail(folder.error());
  // All attempts share this one stamp, so their names stay within the same second even if the
  // clock moves on meanwhile.
  return write_clip_file(*folder, get_local_now(), extension, bytes);
}

}  // namespace tovenix::picture
