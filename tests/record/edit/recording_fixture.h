#pragma once
// Small recordings made by the program's own MP4 writer, and the independent readers (ffprobe,
// mkvinfo, gifsicle) the export tests check the written files with.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "record/mp4_writer.h"
#include "support/test_env.h"

namespace tovenix::record::testing {

struct RecordingShape {
  std::uint32_t width = 64, height = 48;
  std::uint32_t fps = 10;
  int frames = 20;
  bool sound = true;
};

// Frame k is filled with a colour of its own: red k x 10, green 255 - k x 10, blue 90.
inline std::vector<std::uint8_t> frame_colour(int k) {
  return {static_cast<std::uint8_t>(k * 10 % 256), static_cast<std::uint8_t>(255 - k * 10 % 256), 90, 255};
}

inline TimedFrame coloured_frame(int k, const RecordingShape& shape) {
  TimedFrame f{{shape.width, shape.height, {}}, from_ticks(k, frame_base(shape.fps))};
  const auto colour = frame_colour(k);
  std::vector<std::uint8_t>& pixels = f.picture.pixels;
  pixels.reserve(std::size_t{shape.width} * shape.height * 4);
  for (std::size_t i = 0; i < std::size_t{shape.width} * shape.height; ++i)
    pixels.insert(pixels.end(), colour.begin(), colour.end());
  return f;
}

// A 440 Hz tone of `ms` milliseconds starting at `start_ms`.
inline PcmPacket tone(double start_ms, double ms) {
  PcmPacket p{{}, MediaTime::from_ms_double(start_ms), 0};
  const auto frames = static_cast<std::size_t>(ms * 48);
  for (std::size_t i = 0; i < frames; ++i) {
    const auto v = static_cast<std::int16_t>(6000 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / 48000.0));
    for (int c = 0; c < 2; ++c) {
      p.bytes.push_back(static_cast<std::uint8_t>(v & 0xff));
      p.bytes.push_back(static_cast<std::uint8_t>((static_cast<std::uint16_t>(v) >> 8) & 0xff));
    }
  }
  return p;
}

inline void make_recording(const std::filesystem::path& path, const RecordingShape& shape = {}) {
  Mp4WriterSetup setup{path.string(), std::nullopt, shape.width, shape.height, shape.fps};
  if (shape.sound) setup.audio = AudioFormat{};
  auto writer = open_mp4_writer(setup);
  ASSERT_TRUE(writer) << writer.error();
  const double total_ms = shape.frames * 1000.0 / shape.fps;
  if (shape.sound) {
    ASSERT_TRUE((*writer)->write_mp4_audio(tone(0, total_ms)));
  }
  for (int k = 0; k < shape.frames; ++k) ASSERT_TRUE((*writer)->write_mp4_video_frame(coloured_frame(k, shape)));
  auto summary = finish_mp4_writer(std::move(*writer), MediaTime::from_ms_double(total_ms));
  ASSERT_TRUE(summary) << summary.error();
}

// The standard output of a command line.
inline std::string run_reader(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

}  // namespace tovenix::record::testing
