#pragma once
// The GIF branch of the export: the MP4 reader as the GIF encoder's frame source, and the read-back of
// the written file with an independent decoder.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "base/result.h"
#include "record/export/export_recording.h"
#include "record/gif/gif_encoder.h"

namespace tovenix::record {

// What a GIF decodes to. `readable` only when the whole file decoded and holds at least one frame.
struct GifCheck {
  bool readable = false;
  std::int64_t frames = 0;
  double total_delay_s = 0;
  std::uint32_t width = 0, height = 0;  // the logical screen every frame is composed onto
};

// Decodes every frame of the file, one row at a time, so a long GIF is checked in little memory.
GifCheck check_gif_file(const std::filesystem::path& path);

// A fresh reader of the recording for each pass of the GIF encoder; each frame read is also a progress
// step of the pass (`start`..`end` is the range the pass covers).
OpenGifFrameSource mp4_gif_frames(const std::filesystem::path& source, MediaTime start, MediaTime end,
                                  const ExportTicker& first_pass, const ExportTicker& second_pass);

}  // namespace tovenix::record
