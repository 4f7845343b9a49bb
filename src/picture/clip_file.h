#pragma once
// Clip files: the copy of each capture that the clipboard's file list names, written in the format
// the copyAs setting chooses into the folder "tovenix-clipboard" of the private temporary folder.
// Clip files stay after the copy while the clipboard refers to them: a capture keeps one, replaced at
// each of its writes and removed at its end unless the clipboard still lists it. The next start sweeps
// those the clipboard no longer lists, recognising them by the output file name pattern.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/rgba_image.h"
#include "picture/clip_format.h"
#include "picture/output_naming.h"

namespace tovenix::platform {
class Folders;
}

namespace tovenix::picture {

inline constexpr std::string_view kClipFolderName = "tovenix-clipboard";
inline constexpr int kClipJpegQuality = 90;

struct ClipFileContent {
  std::string extension;  // "png", "jpg" or "webp"
  std::vector<std::uint8_t> bytes;
};

// The clip file's bytes: "png" the PNG of the picture; "jpeg" a baseline JPEG at quality 90 of the
// picture flattened onto white; "webp" a lossless WebP of the RGBA picture. Failures: the PNG
// encoder's text unchanged, or "JPEG 编码失败：" / "WebP 编码失败：" before the encoder's text.
Result<ClipFileContent> encode_clip_file(const RgbaImage& image, ClipFormat format);

// The folder "tovenix-clipboard" in the private temporary folder, made if missing. A folder of that
// name that is a link or not a folder is refused. Failures: "建剪贴板目录失败：" and the reason.
Result<std::filesystem::path> ensure_clip_folder(const platform::Folders& folders);

// Writes `bytes` as a new clip file named for `stamp` with `extension` in `folder`: the first free
// counter of the second, created only if nothing is there yet, again with the next free name when
// another writer got there first, at most 999 times. Failures: "写剪贴板文件失败：" and the system's
// text (a file whose write failed is left for the next start's sweep), or
// "剪贴板文件重名太多次，这一次没有写成。".
Result<std::filesystem::path> write_clip_file(const std::filesystem::path& folder, const LocalStamp& stamp,
                                              std::string_view extension, std::string_view bytes);

// Makes the folder, takes the local time once and writes the encoded bytes as a clip file, in that
// order.
Result<std::filesystem::path> save_clip_file(const platform::Folders& folders, std::string_view extension,
                                             std::string_view bytes);

}  // namespace tovenix::picture
