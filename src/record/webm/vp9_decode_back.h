#pragma once
// The VP9 half of the export's decode-back check, on a thread of its own: each packet the encoder gives
// is queued here and decoded while the encoder works on the next frame, so the check costs the export
// little time. A failure is handed back with the next packet queued after it, or at the end; the
// export stops either way before its file is committed.

#include <cstdint>
#include <memory>
#include <span>

#include "base/result.h"

namespace tovenix::record {

class Vp9DecodeBack {
 public:
  // Every picture must come back `width` x `height`. The decoder skips its loop filter: the check asks
  // whether each packet decodes and at which format and size, which the filter does not change, and
  // the filter is about a quarter of the decoding's time.
  static Result<std::unique_ptr<Vp9DecodeBack>> open(std::uint32_t width, std::uint32_t height);
  ~Vp9DecodeBack();
  Vp9DecodeBack(const Vp9DecodeBack&) = delete;
  Vp9DecodeBack& operator=(const Vp9DecodeBack&) = delete;

  // Queues a copy of one packet; fails with the first failure of a packet queued before it.
  Status submit(std::span<const std::uint8_t> packet);
  // Waits for every queued packet: the number of pictures decoded, or the first failure.
  Result<std::uint64_t> finish();

  struct State;

 private:
  explicit Vp9DecodeBack(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tovenix::record
