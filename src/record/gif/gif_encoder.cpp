/*
 * Writes a range of recording frames as a GIF by running the same frame selection twice, each time
 * over a freshly opened source. The first pass gathers pixels for the palette and the frame size;
 * the second maps each taken frame to palette indexes and hands it to a task for compression.
 * Finished frames leave a queue oldest first, so the file keeps their order. An error in either
 * pass ends the export and is returned to the caller.
 */
#include "record/gif/gif_encoder.h"

#include <algorithm>
#include <deque>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "record/gif/gif_colour_table.h"
#include "record/gif/gif_frame_plan.h"
#include "record/gif/gif_writer.h"

namespace tovenix::record {

namespace {

constexpr std::int64_t kMaxGifField = 65535;

struct PaletteSamples {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;  // size of the last sampled frame
  std::uint32_t height = 0;
  // Counts every taken frame, not just the sampled ones, since the stride is applied to this
  // number.
  std::int64_t taken = 0;
};

// The pixels of the frame read last, made now if the source had left them out.
Result<const RgbaImage*> pixels_of(GifFrameSource& source, const TimedFrame& frame) {
  // The pointer leads into the source's own frame, so it must not be used after the next read.
  if (auto loaded = source.load_pixels(); !loaded) return fail(loaded.error());
  return &frame.picture;
}

// Runs the frame selection over one fresh source and hands every taken frame (with its source, for
// its pixels) to `use`.
template <class Use>
Status for_each_taken_frame(const OpenGifFrameSource& open_source, const GifWriteRequest& request, int gif_fps,
                            Use&& use) {
  auto source = open_source();
  if (!source) return fail(source.error());
  GifFrameSelector selector(request.start, request.end, gif_fps);
  for (;;) {
    auto frame = (*source)->read();
    if (!frame) return fail(frame.error());
    if (!*frame) return {};
    auto verdict = selector.consider((*frame)->time);
    // Times only grow, so the first frame past the range ends the pass without decoding the rest.
    if (verdict == GifFrameSelector::Verdict::stop) return {};
    if (verdict == GifFrameSelector::Verdict::skip) continue;
    if (auto used = use(**source, **frame); !used) return used;
  }
}

Result<PaletteSamples> gather_palette_samples(const OpenGifFrameSource& open_source,
                                              const GifWriteRequest& request, int gif_fps) {
  PaletteSamples samples;
  // A 30 second range at 10 frames a second expects 300 frames, which gives a stride of 37: frames
  // 0, 37 and so on up to 296 are sampled, nine in all.
  const std::int64_t stride =
      gif_sampling_stride(gif_expected_frames(request.start, request.end, gif_fps));
  auto sample = [&](GifFrameSource& source, const TimedFrame& frame) -> Status {
    std::int64_t number = samples.taken++;
    // Leaving before pixels_of spares the source from converting a picture nobody samples.
    if (number % stride != 0) return {};
    auto picture = pixels_of(source, frame);
    if (!picture) return fail(picture.error());
    const RgbaImage& image = **picture;
    const std::vector<std::uint8_t>& rgba = image.pixels;
    const std::size_t pixels = std::size_t{image.width} * image.height;
    if (rgba.size() < pixels * 4) return fail("The recording lost its picture.");
    const std::size_t step = static_cast<std::size_t>(gif_pixel_step(image.width, image.height));
    // At 1920 x 1080 the step is 34, so one frame adds 60,989 pixels of four bytes each.
    for (std::size_t i = 0; i < pixels; i += step)
      samples.rgba.insert(samples.rgba.end(), rgba.begin() + i * 4, rgba.begin() + i * 4 + 4);
    samples.width = image.width;
    samples.height = image.height;
    return {};
  };
  if (auto done = for_each_taken_frame(open_source, request, gif_fps, sample); !done) return fail(done.error());
  bool size_ok = samples.width >= 1 && samples.width <= kMaxGifField && samples.height >= 1 &&
                 samples.height <= kMaxGifField;
  // Without a taken frame there is neither a palette nor a size to go on with, so an empty range
  // fails here, before the output file is created.
  if (samples.taken == 0 || !size_ok || samples.rgba.size() < 4) return fail("The recording lost its picture.");
  return samples;
}

}  // namespace

Result<GifWriteResult> write_gif(const OpenGifFrameSource& open_source, const GifWriteRequest& request) {
  const int gif_fps = gif_frame_rate(request.source_fps);
  const auto delay = static_cast<std::uint16_t>(gif_frame_delay_cs(gif_fps));
  auto samples = gather_palette_samples(open_source, request, gif_fps);
  if (!samples) return fail(samples.error());
  const GifColourTable table = build_gif_colour_table(samples->rgba);
  auto size = fit_gif_size(samples->width, samples->height);
  if (!size) return fail(size.error());

  GifFileWriter writer;
  if (auto opened = writer.open(request.path); !opened) return fail(opened.error());
  if (auto header = writer.write_header(*size, table.palette); !header) return fail(header.error());
  GifWriteResult result{0, size->width, size->height};
  // Frames are mapped here, where their pixels are valid, and compressed on other threads while the
  // next frames decode; they are written in order as they complete, a few at most in flight.
  std::deque<std::future<std::string>> pending;
  // hardware_concurrency may answer 0 when the count is unknown; the floor of 2 still lets
  // compression overlap with decoding.
  const std::size_t in_flight = std::max(2u, std::thread::hardware_concurrency());
  // Writes the oldest frames until `keep` remain. get() blocks until that frame is compressed,
  // even if later ones are ready, which keeps file order and holds back decoding when compression
  // lags.
  auto write_done = [&](std::size_t keep) -> Status {
    while (pending.size() > keep) {
      const std::string bytes = pending.front().get();
      pending.pop_front();
      if (auto written = writer.write_frame_bytes(bytes); !written) return written;
      ++result.frames;
    }
    return {};
  };
  auto write_frame = [&](GifFrameSource& source, const TimedFrame& frame) -> Status {
    const char* changed = "The recording changed size while the GIF was being written.";
    // The GIF size was fitted to the sampled size, so a frame of another shape would be stretched;
    // checking first also avoids converting its pixels.
    if (frame.picture.width != samples->width || frame.picture.height != samples->height) return fail(changed);
    auto picture = pixels_of(source, frame);
    if (!picture) return fail(picture.error());
    const RgbaImage& image = **picture;
    // A frame shorter than its size claims is treated like a size change: it cannot be mapped.
    if (image.pixels.size() < std::size_t{image.width} * image.height * 4) return fail(changed);
    auto indices = map_frame_to_indices(image.pixels, image.width, image.height, *size, table);
    // The task owns its indexes and copies the size and delay, so it needs nothing from the frame,
    // which the next read invalidates. On an early return, destroying these futures waits for
    // their tasks to end.
    pending.push_back(std::async(std::launch::async, [indices = std::move(indices), gif = *size, delay] {
      return gif_frame_bytes(gif, indices, delay);
    }));
    return write_done(in_flight);
  };
  if (auto done = for_each_taken_frame(open_source, request, gif_fps, write_frame); !done)
    return fail(done.error());
  // Up to `in_flight` frames are still queued after the last read; they must be written before the
  // trailer.
  if (auto rest = write_done(0); !rest) return fail(rest.error());
  if (auto finished = writer.finish(); !finished) return fail(finished.error());
  return result;
}

}  // namespace tovenix::record
