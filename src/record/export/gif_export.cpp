/*
 * Writes a range of an MP4 recording as a GIF and checks the result before it is committed.
 * export_gif reads the video's figures, then write_gif pulls frames through the opener from
 * mp4_gif_frames, which gives each pass a new reader placed at the range. The output goes to a
 * temporary file beside the destination. check_gif_file decodes that file again with giflib, and
 * only a matching frame count and size let it through to write_file_synced.
 */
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

// Holds one frame at a time: read() overwrites decoded_ and returns a pointer into it, so that
// pointer's content lasts only until the next read(). load_pixels() fills in the picture of that
// same frame.
class Mp4GifFrames final : public GifFrameSource {
 public:
  Mp4GifFrames(std::unique_ptr<Mp4VideoReader> reader, MediaTime start, MediaTime end, ExportTicker ticker)
      : reader_(std::move(reader)), start_(start), span_(end - start), ticker_(ticker) {}

  // Pictures are converted only when the encoder asks for them: it skips most frames and samples few.
  Result<const TimedFrame*> read() override {
    auto next = read_mp4_video_frame(*reader_, [](MediaTime) { return false; });
    if (!next) return fail(next.error());
    // A null pointer in a successful result marks the end of the stream, as distinct from a
    // failure.
    if (std::holds_alternative<EndOfStream>(*next)) return nullptr;
    decoded_ = std::move(std::get<DecodedFrame>(*next));
    // An empty range has no share to report. Otherwise a cancel surfaces here as a failed read,
    // which is how it reaches the encoder between frames.
    if (span_ > MediaTime{}) {
      if (auto going = ticker_.tick(share_of(decoded_.frame.time - start_, span_)); !going) return fail(going.error());
    }
    return &decoded_.frame;
  }

  Status load_pixels() override {
    // Pixels already loaded for this frame are kept, so asking twice does not convert twice.
    if (!decoded_.frame.picture.pixels.empty()) return {};
    return load_mp4_video_pixels(*reader_, decoded_);
  }

 private:
  std::unique_ptr<Mp4VideoReader> reader_;
  MediaTime start_, span_;
  ExportTicker ticker_;
  DecodedFrame decoded_;
};

// Reads the data sub-blocks of an extension up to its end.
bool skip_extension_rest(GifFileType* gif, GifByteType* block) {
  // giflib sets the block to null after the last sub-block. The rest must be read even for
  // extensions of no interest, or the next record would be looked for in the middle of this one.
  while (block) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  }
  return true;
}

// True only once the terminator record is reached, so a file that is cut off counts as not whole
// even if all its frames so far decoded.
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
      // The first byte of a giflib extension block is its length and the data follows. Delays are
      // in hundredths of a second: a DelayTime of 5 adds 0.05 s.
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
      // The pixels are thrown away; what counts is that each row decodes.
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
  // After a failure part-way the frames and delays counted so far stay in the result, so they mean
  // something only when readable is true.
  check.readable = whole && check.frames > 0;
  return check;
}

OpenGifFrameSource mp4_gif_frames(const fs::path& source, MediaTime start, MediaTime end,
                                  const ExportTicker& first_pass, const ExportTicker& second_pass) {
  // The count sits behind a shared pointer so that copies of the opener go on with the same count.
  // The first call gets the first pass's ticker, later calls the second's. The tickers are
  // captured by value because export_gif passes temporaries.
  auto passes = std::make_shared<int>(0);
  return [=]() -> Result<std::unique_ptr<GifFrameSource>> {
    auto reader = open_mp4_video_reader(source.string());
    if (!reader) return fail(reader.error());
    // Decoding begins at the key frame before the range, not at the start of the recording.
    if (auto moved = seek_mp4_video_reader(**reader, start); !moved) return fail(moved.error());
    const ExportTicker& ticker = (*passes)++ == 0 ? first_pass : second_pass;
    return std::unique_ptr<GifFrameSource>(new Mp4GifFrames(std::move(*reader), start, end, ticker));
  };
}

Result<double> export_gif(const fs::path& source, const fs::path& destination, double start, double end,
                          ExportTicker ticker) {
  if (!is_plain_file(source)) return fail(std::string(kRecordingGoneText));
  double fps = 0;
  MediaTime duration;
  std::uint32_t width = 0, height = 0;
  {
    // Opened only for these figures and closed at the end of the block, before the encoder's
    // passes open readers of their own.
    auto probe = open_mp4_video_reader(source.string());
    if (!probe) return fail(probe.error());
    fps = (*probe)->frame_rate();
    duration = (*probe)->duration();
    width = (*probe)->width();
    height = (*probe)->height();
  }
  const auto [from, to] = clamp_trim_range(start, end, duration.seconds());
  // The size is not part of the write request; it is worked out here to compare with the finished
  // file below.
  auto size = fit_gif_size(width, height);
  if (!size) return fail(size.error());
  auto staged = picture::make_temp_sibling_path(destination);
  if (!staged) return fail(staged.error());

  // Pass 1 only samples, pass 2 maps and compresses every frame: the second costs most.
  const MediaTime range_start = MediaTime::from_seconds_double(from), range_end = MediaTime::from_seconds_double(to);
  // The last 0.05 is left for the read-back and the commit, which do not tick. Half-way through
  // pass 2 this stage stands at 0.3 + 0.65 * 0.5 = 0.625.
  auto frames = mp4_gif_frames(source, range_start, range_end, ticker.stage(0, 0.3), ticker.stage(0.3, 0.95));
  auto written = write_gif(frames, GifWriteRequest{staged->temp_path(), range_start, range_end, fps});
  if (!written) return fail(written.error());

  // Has to come before the commit: a file that fails the check must not take the destination's
  // place.
  const GifCheck check = check_gif_file(staged->temp_path());
  if (!check.readable || check.frames != written->frames || check.width != size->width ||
      check.height != size->height || check.width == 0 || check.height == 0)
    return fail("The GIF came back broken.");
  auto committed = picture::write_file_synced(std::move(*staged));
  if (!committed) return fail(committed.error());
  // The length comes from the delays read back, so it can differ a little from the requested
  // range.
  return check.total_delay_s;
}

}  // namespace tovenix::record
