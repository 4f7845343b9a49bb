#include "capture/clipboard_writer.h"

#include <algorithm>
#include <limits>
#include <thread>
#include <utility>

#include "base/file_io.h"
#include "base/panic.h"
#include "base/text.h"
#include "capture/clip_file.h"
#include "capture/flatten.h"
#include "capture/png_encode.h"
#include "core/app.h"
#include "core/dispatcher.h"
#include "platform/clipboard.h"

namespace tovenix::capture {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxColourTextBytes = 32;
constexpr int kColorTries = 3;
constexpr std::chrono::milliseconds kColorPause{30};

// BITMAPV5HEADER values.
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kLcsSrgb = 0x73524742;
constexpr std::uint32_t kLcsGmImages = 4;
constexpr std::size_t kEndpointsSize = 36;

void put_u16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void put_zeros(std::string& out, std::size_t count) { out.append(count, '\0'); }

// The pixel bytes of the block, or none when the block would not fit the header's 32-bit sizes
// (`extra` is what comes before the pixels in the same file).
Result<std::uint32_t> pixel_bytes(const CapturedImage& image, std::size_t extra) {
  constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();
  const std::uint64_t bytes = std::uint64_t{image.width} * 4 * image.height;
  if (bytes + extra > kLimit || image.width > std::uint32_t{std::numeric_limits<std::int32_t>::max()} ||
      image.height > std::uint32_t{std::numeric_limits<std::int32_t>::max()}) {
    return fail(std::string(kBitmapTooLargePrefix) + "the picture is too large for a bitmap");
  }
  return static_cast<std::uint32_t>(bytes);
}

// Appends the header and the pixels; `out` has room reserved for both.
void append_dib_v5(std::string& out, const CapturedImage& image, std::uint32_t size_image) {
  put_u32(out, kDibV5HeaderSize);
  put_u32(out, image.width);
  put_u32(out, image.height);  // positive: the bottom row comes first
  put_u16(out, 1);             // planes
  put_u16(out, 32);            // bits a pixel
  put_u32(out, kBiBitfields);
  put_u32(out, size_image);
  put_zeros(out, 4 * 4);  // pixels per metre (x, y), colours used, colours important
  put_u32(out, 0x00FF0000);
  put_u32(out, 0x0000FF00);
  put_u32(out, 0x000000FF);
  put_u32(out, 0xFF000000);
  put_u32(out, kLcsSrgb);
  put_zeros(out, kEndpointsSize + 3 * 4);  // end points, then the gamma of red, green and blue
  put_u32(out, kLcsGmImages);
  put_zeros(out, 3 * 4);  // profile data, profile size, reserved

  const std::size_t row_bytes = std::size_t{image.width} * 4;
  const std::size_t start = out.size();
  out.resize(start + std::size_t{size_image});
  auto* target = reinterpret_cast<std::uint8_t*>(out.data() + start);
  for (std::uint32_t row = image.height; row-- > 0;) {
    const std::uint8_t* source = image.pixels.data() + std::size_t{row} * row_bytes;
    for (std::size_t i = 0; i < row_bytes; i += 4) {
      target[i] = source[i + 2];
      target[i + 1] = source[i + 1];
      target[i + 2] = source[i];
      target[i + 3] = source[i + 3];
    }
    target += row_bytes;
  }
}

Status check_file_for_list(const fs::path& file) {
  if (file.empty() || !file.is_absolute()) return fail(std::string(kFileNameUnreadableText));
  return {};
}

bool is_colour_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ' ' || c == '#' ||
         c == '%' || c == ',';
}

}  // namespace

Result<std::string> make_dib_v5(const CapturedImage& image) {
  auto size_image = pixel_bytes(image, kDibV5HeaderSize);
  if (!size_image) return fail(size_image.error());
  std::string block;
  block.reserve(kDibV5HeaderSize + *size_image);
  append_dib_v5(block, image, *size_image);
  return block;
}

Result<std::string> make_bmp_file(const CapturedImage& image) {
  constexpr std::size_t kPixelOffset = kBmpFileHeaderSize + kDibV5HeaderSize;
  auto size_image = pixel_bytes(image, kPixelOffset);
  if (!size_image) return fail(size_image.error());
  std::string file;
  file.reserve(kPixelOffset + *size_image);
  file.append("BM");
  put_u32(file, static_cast<std::uint32_t>(kPixelOffset + *size_image));
  put_u32(file, 0);  // two reserved 16-bit fields
  put_u32(file, static_cast<std::uint32_t>(kPixelOffset));
  append_dib_v5(file, image, *size_image);
  return file;
}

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
                                            const CapturedImage& image, core::CopyAs copy_as) {
  auto clip = save_clip_file(folders, image, copy_as);
  if (!clip) return fail(clip.error());
  // From here on every failure removes the clip file: nothing on the clipboard will name it.
  const auto give_up = [&](std::string text) -> Result<CapturePut> {
    remove_file_quietly(clip->path);
    return fail(std::move(text));
  };

  // With "jpeg" the clipboard's pictures show what the JPEG file shows: transparency turned to white.
  CapturedImage flattened;
  if (copy_as == core::CopyAs::Jpeg) flattened = opaque_rgba(flatten_onto_white(image));
  const CapturedImage& picture = copy_as == core::CopyAs::Jpeg ? flattened : image;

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
  CapturePut put{clipboard.sequence_number(), std::nullopt};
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

namespace {

Result<platform::Clipboard*> clipboard_of(core::CommandContext& ctx) {
  if (!ctx.app.platform.clipboard) return fail("This desktop has no clipboard.");
  return ctx.app.platform.clipboard.get();
}

Status copy_text_command(core::CommandContext& ctx, std::string text) {
  auto clipboard = clipboard_of(ctx);
  if (!clipboard) return fail(clipboard.error());
  return copy_colour_text(**clipboard, text);
}

Result<core::Reply> copy_color_command(core::CommandContext& ctx, std::string text) {
  auto clipboard = clipboard_of(ctx);
  if (!clipboard) return fail(clipboard.error());
  auto copied = copy_color(**clipboard, text);
  if (!copied) return fail(copied.error());
  return core::respond_optional_string(*copied);
}

}  // namespace

Status add_clipboard_commands(core::CommandRegistry& registry) {
  return core::all_added({registry.add("copy_text", &copy_text_command), registry.add("copy_color", &copy_color_command)});
}

}  // namespace tovenix::capture
