#include "record/export/gif_export.h"

#include <gif_lib.h>

#include <variant>
#include <vector>

#include "picture/synced_write.h"
#include "record/gif/gif_frame_plan.h"
#include "record/mp4_reader.h"

namespace tovenix::record {
namespace fs = std::filesystem;
namespace {

class Mp4GifFrames final : public GifFrameSource {
 public:
  Mp4GifFrames(std::unique_ptr<Mp4VideoReader> reader, double start_s, double end_s, ExportTicker ticker)
      : reader_(std::move(reader)), start_ms_(start_s * 1000), span_ms_((end_s - start_s) * 1000), ticker_(ticker) {}

  // Pictures are converted only when the encoder asks for them: it skips most frames and samples few.
  Result<std::optional<GifSourceFrame>> read() override {
    auto next = read_mp4_video_frame(*reader_, [](std::int64_t) { return false; });
    if (!next) return fail(next.error());
    if (std::holds_alternative<EndOfStream>(*next)) return std::optional<GifSourceFrame>{};
    frame_ = std::move(std::get<DecodedFrame>(*next));
    const double time_ms = static_cast<double>(frame_.time) / 10'000.0;
    if (span_ms_ > 0) {
      if (auto going = ticker_.tick((time_ms - start_ms_) / span_ms_); !going) return fail(going.error());
    }
    GifSourceFrame out{time_ms, frame_.width, frame_.height, {}, {}};
    out.load = [this]() -> Result<std::span<const std::uint8_t>> {
      if (!frame_.pixels.empty()) return std::span<const std::uint8_t>(frame_.pixels);
      if (auto loaded = load_mp4_video_pixels(*reader_, frame_); !loaded) return fail(loaded.error());
      return std::span<const std::uint8_t>(frame_.pixels);
    };
    return out;
  }

 private:
  std::unique_ptr<Mp4VideoReader> reader_;
  double start_ms_, span_ms_;
  ExportTicker ticker_;
  DecodedFrame frame_;
};

// Reads the data sub-blocks of an extension up to its end.
bool skip_extension_rest(GifFileType* gif, GifByteType* block) {
  while (block) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  }
  return true;
}

bool decode_frames(GifFileType* gif, GifCheck& check) {
  std::vector<GifPixelType> row;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
    if (type == TERMINATE_RECORD_TYPE) return true;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
      GraphicsControlBlock control;
      if (code == GRAPHICS_EXT_FUNC_CODE && block &&
          DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
        check.total_delay_s += control.DelayTime / 100.0;
      if (!skip_extension_rest(gif, block)) return false;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) return false;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
    const GifImageDesc& desc = gif->Image;
    if (desc.Width <= 0 || desc.Height <= 0) return false;
    row.resize(static_cast<std::size_t>(desc.Width));
    for (int y = 0; y < desc.Height; ++y) {
      if (DGifGetLine(gif, row.data(), desc.Width) == GIF_ERROR) return false;
    }
    ++check.frames;
  }
}

}  // namespace

GifCheck check_gif_file(const fs::path& path) {
  GifCheck check;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return check;
  check.width = static_cast<std::uint32_t>(std::max(gif->SWidth, 0));
  check.height = static_cast<std::uint32_t>(std::max(gif->SHeight, 0));
  const bool whole = decode_frames(gif, check);
  DGifCloseFile(gif, &error);
  check.readable = whole && check.frames > 0;
  return check;
}

OpenGifFrameSource mp4_gif_frames(const fs::path& source, double start_s, double end_s, const ExportTicker& first_pass,
                                  const ExportTicker& second_pass) {
  auto passes = std::make_shared<int>(0);
  return [=]() -> Result<std::unique_ptr<GifFrameSource>> {
    auto reader = open_mp4_video_reader(source.string());
    if (!reader) return fail(reader.error());
    // Decoding begins at the key frame before the range, not at the start of the recording.
    if (auto moved = seek_mp4_video_reader(**reader, start_s * 1000); !moved) return fail(moved.error());
    const ExportTicker& ticker = (*passes)++ == 0 ? first_pass : second_pass;
    return std::unique_ptr<GifFrameSource>(new Mp4GifFrames(std::move(*reader), start_s, end_s, ticker));
  };
}

Result<double> export_gif(const fs::path& source, const fs::path& destination, double start, double end,
                          ExportTicker ticker) {
  if (!is_plain_file(source)) return fail(std::string(kRecordingGoneText));
  double fps = 0, duration_ms = 0;
  std::uint32_t width = 0, height = 0;
  {
    auto probe = open_mp4_video_reader(source.string());
    if (!probe) return fail(probe.error());
    fps = (*probe)->frame_rate();
    duration_ms = (*probe)->duration_ms();
    width = (*probe)->width();
    height = (*probe)->height();
  }
  const auto [from, to] = clamp_trim_range(start, end, duration_ms / 1000.0);
  auto size = fit_gif_size(width, height);
  if (!size) return fail(size.error());
  auto staged = picture::make_temp_sibling_path(destination);
  if (!staged) return fail(staged.error());

  // Pass 1 only samples, pass 2 maps and compresses every frame: the second costs most.
  auto frames = mp4_gif_frames(source, from, to, ticker.stage(0, 0.3), ticker.stage(0.3, 0.95));
  auto written = write_gif(frames, GifWriteRequest{staged->temp_path(), from, to, fps});
  if (!written) return fail(written.error());

  const GifCheck check = check_gif_file(staged->temp_path());
  if (!check.readable || check.frames != written->frames || check.width != size->width ||
      check.height != size->height || check.width == 0 || check.height == 0)
    return fail("The GIF came back broken.");
  auto committed = picture::write_file_synced(std::move(*staged));
  if (!committed) return fail(committed.error());
  return check.total_delay_s;
}

}  // namespace tovenix::record
