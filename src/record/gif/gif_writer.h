#pragma once
// Writes a looping GIF89a file: one global 256-colour table, then one full-size frame after another,
// each with its own delay. Output goes through an 8 KiB buffer so a long GIF costs few system calls.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

#include "base/result.h"
#include "record/gif/gif_colour_table.h"

namespace tovenix::record {

// The bytes of the file's start: header, screen descriptor, global table and the loop-forever block.
std::string gif_header_bytes(GifSize size, const std::array<std::uint8_t, 256 * 3>& palette);
// One frame's bytes: graphic control block with the delay, image descriptor and LZW image data.
std::string gif_frame_bytes(GifSize size, std::span<const std::uint8_t> indices, std::uint16_t delay_cs);
inline constexpr char kGifTrailer = 0x3B;

class GifFileWriter {
 public:
  GifFileWriter() = default;
  GifFileWriter(const GifFileWriter&) = delete;
  GifFileWriter& operator=(const GifFileWriter&) = delete;
  ~GifFileWriter();

  // Creates or truncates the file.
  Status open(const std::filesystem::path& path);
  Status write_header(GifSize size, const std::array<std::uint8_t, 256 * 3>& palette);
  Status write_frame(std::span<const std::uint8_t> indices, std::uint16_t delay_cs);
  // A frame already made by gif_frame_bytes (for frames compressed on other threads).
  Status write_frame_bytes(std::string_view frame_bytes) { return append(frame_bytes); }
  // Writes the trailer, flushes and closes; a failure to do any of it is the file's error.
  Status finish();

 private:
  Status append(std::string_view bytes);
  Status flush();

  std::FILE* file_ = nullptr;
  GifSize size_{};
  std::string buffer_;
};

}  // namespace tovenix::record
