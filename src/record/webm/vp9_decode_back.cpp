#include "record/webm/vp9_decode_back.h"

#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/panic.h"
#include "base/thread.h"
#include "record/webm/vpx_text.h"

namespace tovenix::record {
namespace {

// Packets waiting for the decoder. The decoder keeps up with the encoder, so this bound is only a
// guard against holding many packets when it does not.
constexpr std::size_t kMostQueued = 8;

}  // namespace

struct Vp9DecodeBack::State {
  vpx_codec_ctx_t decoder{};
  bool decoder_open = false;
  std::uint32_t width = 0, height = 0;

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::vector<std::uint8_t>> queue;  // guarded by mutex
  bool closed = false;                          // guarded by mutex: no more packets come
  bool busy = false;                            // guarded by mutex: a packet is being decoded
  std::optional<std::string> failure;           // guarded by mutex: the first one
  std::uint64_t pictures = 0;                   // guarded by mutex
  bool gone = false;                            // guarded by mutex: the thread died
  Thread worker;

  ~State() {
    {
      std::lock_guard lock(mutex);
      closed = true;
      queue.clear();
    }
    changed.notify_all();
    if (worker.joinable()) worker.join();
    if (decoder_open) vpx_codec_destroy(&decoder);
  }

  // One packet: the number of pictures it gave, or why it failed.
  Result<std::uint64_t> decode(const std::vector<std::uint8_t>& packet) {
    vpx_codec_err_t code =
        vpx_codec_decode(&decoder, packet.data(), static_cast<unsigned>(packet.size()), nullptr, 0);
    if (code != VPX_CODEC_OK) return fail("The WebM picture did not decode back: " + vpx_text(&decoder, code));
    std::uint64_t count = 0;
    vpx_codec_iter_t iter = nullptr;
    while (vpx_image_t* picture = vpx_codec_get_frame(&decoder, &iter)) {
      if (picture->fmt != VPX_IMG_FMT_I420 && picture->fmt != VPX_IMG_FMT_I42016)
        return fail("The WebM picture did not decode back: " + vpx_text(nullptr, VPX_CODEC_UNSUP_FEATURE));
      if (picture->d_w != width || picture->d_h != height) return fail("The WebM came back at another size.");
      ++count;
    }
    if (count == 0) return fail("The WebM picture did not decode back.");
    return count;
  }

  // After a panic the queued packets are never decoded: the check fails rather than waiting.
  void lose() {
    {
      std::lock_guard lock(mutex);
      gone = true;
      busy = false;
      if (!failure) failure = "The WebM picture did not decode back.";
    }
    changed.notify_all();
  }

  void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return closed || !queue.empty(); });
      if (queue.empty()) return;
      std::vector<std::uint8_t> packet = std::move(queue.front());
      queue.pop_front();
      if (!failure) {  // after a failure the rest is not looked at
        busy = true;
        lock.unlock();
        auto decoded = decode(packet);
        lock.lock();
        busy = false;
        if (decoded) {
          pictures += *decoded;
        } else {
          failure = decoded.error();
        }
      }
      changed.notify_all();
    }
  }
};

Vp9DecodeBack::Vp9DecodeBack(std::unique_ptr<State> state) : state_(std::move(state)) {}
Vp9DecodeBack::~Vp9DecodeBack() = default;

Result<std::unique_ptr<Vp9DecodeBack>> Vp9DecodeBack::open(std::uint32_t width, std::uint32_t height) {
  auto s = std::make_unique<State>();
  s->width = width;
  s->height = height;
  vpx_codec_err_t code = vpx_codec_dec_init(&s->decoder, vpx_codec_vp9_dx(), nullptr, 0);
  if (code != VPX_CODEC_OK) return fail("Could not start the WebM check: " + vpx_text(&s->decoder, code));
  s->decoder_open = true;
  code = vpx_codec_control(&s->decoder, VP9_SET_SKIP_LOOP_FILTER, 1);
  if (code != VPX_CODEC_OK) return fail("Could not start the WebM check: " + vpx_text(&s->decoder, code));
  auto started = spawn_thread([state = s.get()] {
    if (!run_guarded([state] { state->run(); })) state->lose();
  });
  if (!started) return fail("Could not start the WebM check: " + started.error());
  s->worker = std::move(*started);
  return std::unique_ptr<Vp9DecodeBack>(new Vp9DecodeBack(std::move(s)));
}

Status Vp9DecodeBack::submit(std::span<const std::uint8_t> packet) {
  State& s = *state_;
  {
    std::unique_lock lock(s.mutex);
    s.changed.wait(lock, [&] { return s.failure || s.queue.size() < kMostQueued; });
    if (s.failure) return fail(*s.failure);
    s.queue.emplace_back(packet.begin(), packet.end());
  }
  s.changed.notify_all();
  return {};
}

Result<std::uint64_t> Vp9DecodeBack::finish() {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  s.changed.wait(lock, [&] { return (s.queue.empty() && !s.busy) || s.gone; });
  if (s.failure) return fail(*s.failure);
  return s.pictures;
}

}  // namespace tovenix::record
