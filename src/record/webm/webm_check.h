#pragma once
// Reads a finished WebM file back before it replaces the user's file, and checks that the container
// says what the export wrote: the document type, a VP9 track of the encoded size with one block per
// video packet and a keyframe first, the Opus track with one block per sound packet (or no sound at
// all), and a duration that agrees with the last video block. The reader walks the file front to back
// through a small window, skipping what it does not need, so a file of any length is checked in little
// memory; every element's size is checked against its parent and the nesting of unknown sizes is
// bounded, so a damaged file is reported as broken and never read out of bounds.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace tovenix::record {

// Sequential bytes with the occasional jump; the reader needs no more than that.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads exactly `n` bytes; false when fewer are left.
  virtual bool read(std::uint8_t* out, std::size_t n) = 0;
  // Moves to an absolute position at or before the end.
  virtual bool seek(std::uint64_t position) = 0;
  virtual std::uint64_t position() const = 0;
  virtual std::uint64_t size() const = 0;
};

class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool read(std::uint8_t* out, std::size_t n) override;
  bool seek(std::uint64_t position) override;
  std::uint64_t position() const override { return at_; }
  std::uint64_t size() const override { return bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t at_ = 0;
};

class FileByteSource final : public ByteSource {
 public:
  static Result<std::unique_ptr<FileByteSource>> open(const std::filesystem::path& path);
  ~FileByteSource() override;
  bool read(std::uint8_t* out, std::size_t n) override;
  bool seek(std::uint64_t position) override;
  std::uint64_t position() const override { return at_; }
  std::uint64_t size() const override { return size_; }

 private:
  FileByteSource(std::FILE* file, std::uint64_t size) : file_(file), size_(size) {}
  std::FILE* file_;
  std::uint64_t size_;
  std::uint64_t at_ = 0;
};

struct WebmTrackInfo {
  std::uint64_t number = 0;
  std::string codec_id;
  std::uint64_t pixel_width = 0, pixel_height = 0;
};

struct WebmSummary {
  std::string doc_type;
  std::optional<WebmTrackInfo> video, audio;
  std::uint64_t timecode_scale = 1'000'000;
  double duration = 0;  // time-code-scale units
  std::uint64_t video_blocks = 0, audio_blocks = 0;
  std::int64_t last_video_ns = 0, last_audio_ns = 0;
  bool first_video_key = false;
  std::vector<std::uint8_t> first_video_payload, first_audio_payload;
};

struct WebmExpectation {
  std::int64_t frame_duration_ns = 0;
  std::uint32_t width = 0, height = 0;  // even
  std::uint64_t video_packets = 0;
  std::int64_t last_video_ns = 0;
  bool sound = false;
  std::uint64_t sound_packets = 0;
  double sound_allowance_s = 0;
};

// The summary, or none when the file is structurally broken.
std::optional<WebmSummary> read_webm_summary(ByteSource& source);

// The checked duration in seconds (the end of the last video block), or a failure text for the log.
Result<double> check_webm_summary(const WebmSummary& summary, const WebmExpectation& expected);
Result<double> check_webm_file(const std::filesystem::path& path, const WebmExpectation& expected);

}  // namespace tovenix::record
