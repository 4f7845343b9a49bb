#pragma once
// The WebM export's encoders, each paired with a decoder that reads every packet back, so a broken
// encode is caught before the file is committed. VP9 on libvpx, its packets decoded back on a thread
// of their own while the next frame is encoded; Opus on libopus, decoded back at once.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/result.h"
#include "record/webm/webm_media.h"

namespace tovenix::record {

struct EncodedPacket {
  std::vector<std::uint8_t> bytes;
  bool key = false;
};

class Vp9Stream {
 public:
  // Width and height even (the first frame's), `rate` the export frame rate.
  static Result<std::unique_ptr<Vp9Stream>> open(std::uint32_t width, std::uint32_t height, double rate);
  ~Vp9Stream();
  Vp9Stream(const Vp9Stream&) = delete;
  Vp9Stream& operator=(const Vp9Stream&) = delete;

  // One frame in, exactly one compressed packet out, queued to be decoded back and checked for its
  // size; a packet that failed that check fails the next frame or the finish.
  Result<EncodedPacket> encode_vp9_frame(const I420Frame& frame);
  // Drains the encoder, which must hold nothing back, waits for the decode-back and compares the totals.
  Status finish_vp9_stream();

  struct State;

 private:
  explicit Vp9Stream(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

class OpusStream {
 public:
  static constexpr std::size_t kFrameSamples = 960;  // per channel: 20 ms
  static constexpr std::size_t kInterleaved = kFrameSamples * 2;

  static Result<std::unique_ptr<OpusStream>> open();
  ~OpusStream();
  OpusStream(const OpusStream&) = delete;
  OpusStream& operator=(const OpusStream&) = delete;

  std::uint16_t pre_skip() const { return pre_skip_; }
  // Encodes 1,920 interleaved samples into one packet and decodes it back.
  Result<std::vector<std::uint8_t>> encode(std::span<const std::int16_t> samples);
  std::uint64_t decoded_packets() const { return decoded_packets_; }
  std::uint64_t decoded_frames() const { return decoded_frames_; }

  struct State;

 private:
  explicit OpusStream(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
  std::uint16_t pre_skip_ = 0;
  std::uint64_t decoded_packets_ = 0, decoded_frames_ = 0;
};

}  // namespace tovenix::record
