#include "picture/clipboard_writer.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "base/file_io.h"
#include "base/text.h"
#include "picture/clip_file.h"
#include "picture/flatten.h"
#include "picture/png_encode.h"
#include "platform/clipboard.h"

namespace tovenix::picture {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxColourTextBytes = 32;
constexpr int kColorTries = 3;
constexpr std::chrono::milliseconds kColorPause{30};

Status check_file_for_list(const fs::path& file) {
  if (file.empty() || !file.is_absolute()) return fail(std::string(kFileNameUnreadableText));
  return {};
}

bool is_colour_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ' ' || c == '#' ||
         c == '%' || c == ',';
}

}  // namespace

Status write_with_tries(platform::Clipboard& clipboard, const platform::ClipboardContent& content, WriteTries tries,
                        std::string_view gave_up) {
  const auto stuck = tries.pause * std::max(tries.tries, 1);
  for (int attempt = 1; attempt <= tries.tries; ++attempt) {
    const auto started = Clock::now();
    if (clipboard.write(content)) return {};
    if (Clock::now() - started > stuck) break;
    std::this_thread::sleep_for(tries.pause);
  }
  return fail(std::string(gave_up));
}

Result<CapturePut> put_capture_on_clipboard(platform::Clipboard& clipboard, const platform::Folders& folders,
                                            const RgbaImage& image, core::CopyAs copy_as) {
  auto clip = save_clip_file(folders, image, copy_as);
  if (!clip) return fail(clip.error());
  // From here on every failure removes the clip file: nothing on the clipboard will name it.
  const auto give_up = [&](std::string text) -> Result<CapturePut> {
    remove_file_quietly(clip->path);
    return fail(std::move(text));
  };

  // With "jpeg" the clipboard's pictures show what the JPEG file shows: transparency turned to white.
  RgbaImage flattened;
  if (copy_as == core::CopyAs::Jpeg) flattened = opaque_rgba(flatten_onto_white(image));
  const RgbaImage& picture = copy_as == core::CopyAs::Jpeg ? flattened : image;

  platform::ClipboardContent content;
  if (copy_as == core::CopyAs::Png) {
    // The clip file is the PNG already; the picture is encoded once.
    const auto& bytes = clip->content.bytes;
    content.png.emplace(bytes.begin(), bytes.end());
  } else {
    auto png = encode_png(picture);
    if (!png) return give_up(png.error());
    content.png.emplace(png->begin(), png->end());
  }
  if (content.png->empty()) return give_up(std::string(kNothingToPutText));
  auto bmp = make_bmp_file(picture);
  if (!bmp) return give_up(bmp.error());
  content.bmp = std::move(*bmp);
  if (auto listed = check_file_for_list(clip->path); !listed) return give_up(listed.error());
  content.files = {clip->path};

  if (auto written = write_with_tries(clipboard, content, kCaptureWriteTries, kClipboardBusyText); !written) {
    return give_up(written.error());
  }
  CapturePut put{clipboard.sequence_number(), std::nullopt, clip->path};
  if (copy_as != core::CopyAs::Jpeg) put.png = std::move(content.png);
  return put;
}

Status put_file_on_clipboard(platform::Clipboard& clipboard, const fs::path& file) {
  if (auto listed = check_file_for_list(file); !listed) return listed;
  return write_with_tries(clipboard, platform::ClipboardContent{.files = {file}}, kCaptureWriteTries,
                          kClipboardBusyText);
}

Status put_text_on_clipboard(platform::Clipboard& clipboard, std::string_view text) {
  if (trim_white_space(text).empty()) return fail(std::string(kNothingToCopyText));
  return write_with_tries(clipboard, platform::ClipboardContent{.text = std::string(text)}, kTextWriteTries,
                          kClipboardHeldText);
}

bool is_colour_text(std::string_view trimmed) {
  return !trimmed.empty() && trimmed.size() <= kMaxColourTextBytes && std::ranges::all_of(trimmed, is_colour_char);
}

Status copy_colour_text(platform::Clipboard& clipboard, std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (!is_colour_text(trimmed)) return fail(std::string(kNothingToCopyText));
  return put_text_on_clipboard(clipboard, trimmed);
}

Result<std::string> copy_color(platform::Clipboard& clipboard, std::string_view text) {
  const std::string trimmed(trim_white_space(text));
  if (trimmed.empty()) return fail(std::string(kNoColorText));
  Status copied;
  for (int attempt = 1; attempt <= kColorTries; ++attempt) {
    if (attempt > 1) std::this_thread::sleep_for(kColorPause);
    copied = copy_colour_text(clipboard, trimmed);
    if (copied) return trimmed;
  }
  return fail(copied.error());
}

}  // namespace tovenix::picture
