/*
 * Runs the capture thread of one sound source, from opening the device to handing back its packet
 * counts or a failure text. start_audio_source launches the thread and blocks on a promise until
 * the thread has opened and started the device or failed to. The thread then repeats passes that
 * read, convert, stamp and offer one packet each. Session and thread meet in AudioSourceCells: the
 * session sets stop, paused and epoch, a closing receiver sets receiver_gone, and the thread fills
 * the queue and the failure slot. stop_audio_source must set the stop flag before it joins, and a
 * handle's destructor or reassignment goes through it too.
 */
#include "record/audio_source.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "record/audio_convert.h"
#include "record/packet_stamper.h"

namespace tovenix::record {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A pass that found no packet waits at most this long for one before it looks at the stop flag again:
// a little longer than a packet, so that a wait mostly ends with one.
constexpr auto kIdlePass = 25ms;
constexpr std::string_view kStoppedUnexpectedly = "Audio capture stopped unexpectedly.";

platform::AudioEndpoint endpoint_of(AudioSourceKind kind) {
  return kind == AudioSourceKind::SystemSound ? platform::AudioEndpoint::Playback
                                              : platform::AudioEndpoint::Recording;
}

std::string_view no_device_words(AudioSourceKind kind) {
  return kind == AudioSourceKind::SystemSound ? "no playback device" : "no recording device";
}

std::string labelled(AudioSourceKind kind, std::string_view text) {
  return std::string(audio_source_label(kind)).append(text);
}

}  // namespace

// A missing microphone with the detail "none" reads "Microphone is unavailable: no recording
// device (none)."
std::string describe_audio_open_error(AudioSourceKind kind, const platform::AudioOpenError& error) {
  switch (error.step) {
    case platform::AudioOpenStep::NoDevice:
      return labelled(kind, " is unavailable: ") + std::string(no_device_words(kind)) + " (" + error.detail + ").";
    case platform::AudioOpenStep::Format:
      return labelled(kind, " could not read the device format: ") + error.detail;
    case platform::AudioOpenStep::Open:
      return labelled(kind, " could not open the device: ") + error.detail;
    case platform::AudioOpenStep::Attach:
      return labelled(kind, " could not attach capture: ") + error.detail;
    // Leaves the switch for the last return, which also covers a value outside the enumerators.
    case platform::AudioOpenStep::Unavailable:
      break;
  }
  return labelled(kind, " is unavailable: ") + error.detail;
}

// The codes are string literals, so the view stays valid after the error that led to it is gone.
std::string_view audio_open_cause(platform::AudioOpenStep step) {
  switch (step) {
    case platform::AudioOpenStep::Unavailable: return "no-sound-server";
    case platform::AudioOpenStep::NoDevice: return "no-device";
    case platform::AudioOpenStep::Format: return "device-format";
    case platform::AudioOpenStep::Open: return "device-open";
    case platform::AudioOpenStep::Attach: return "device-attach";
  }
  return "device-open";
}

namespace {

// The start reply: nothing for "started", or the start-up failure.
using StartReply = std::promise<std::optional<AudioStartFailure>>;

// The cause is kept as a view and not copied, so callers must pass text with static lifetime, such
// as a literal.
std::unexpected<AudioStartFailure> start_failure(std::string_view cause, std::string text) {
  return std::unexpected(AudioStartFailure{cause, std::move(text)});
}

// Opens and starts the source; on failure it goes on the reply and its text becomes the thread's result.
std::expected<std::unique_ptr<platform::AudioCaptureStream>, AudioStartFailure> open_source(
    platform::AudioCapture& capture, AudioSourceKind kind) {
  auto opened = capture.open(endpoint_of(kind));
  if (!opened) return start_failure(audio_open_cause(opened.error().step), describe_audio_open_error(kind, opened.error()));
  std::unique_ptr<platform::AudioCaptureStream> stream = std::move(*opened);
  // The format is checked before the start, so a device whose format is refused is never started.
  // Each early return below lets the unique_ptr destroy the stream.
  if (auto checked = check_audio_format(audio_source_label(kind), stream->format()); !checked)
    return start_failure("device-format", checked.error());
  if (auto started = stream->start(); !started)
    return start_failure("device-start", labelled(kind, " could not start: ") + started.error());
  return stream;
}

class CaptureLoop {
 public:
  // The sender must have cells, as they are dereferenced here; start_audio_source refuses one
  // without. The epoch is read now, so a retake raised before the first pass still restarts the
  // conversion.
  CaptureLoop(AudioSourceKind kind, platform::AudioCaptureStream& stream, const AudioPacketSender& sender,
              const AudioClock& clock)
      : kind_(kind), stream_(stream), sender_(sender), cells_(*sender.cells()), clock_(clock),
        start_instant_(Clock::now()), converter_(stream.format()), seen_epoch_(cells_.epoch.load()) {}

  // Runs until told to stop, until the mixer is gone, or until the device fails.
  AudioSourceResult run() {
    // Stop is looked at once per pass, so a packet already being read is still finished and
    // offered.
    while (!cells_.stop.load()) {
      auto pass = run_pass();
      if (!pass) return fail(labelled(kind_, " stopped: ") + pass.error());
      if (*pass == Pass::ChannelClosed) break;
      // Only an empty pass waits. After a packet the next pass reads at once, which works off a
      // backlog without pauses.
      if (*pass == Pass::Idle) stream_.wait_for_packet(kIdlePass);
    }
    return counts_;
  }

 private:
  // Read means a packet was taken from the device, even if it was then discarded or dropped.
  enum class Pass { Idle, Read, ChannelClosed };

  Result<Pass> run_pass() {
    // Sampled before the read, so that the comparison after it can detect a retake raised in
    // between.
    const std::uint64_t epoch = cells_.epoch.load();
    if (epoch != seen_epoch_) restart_conversion(epoch);

    PcmPacket packet;
    std::uint32_t frames = 0;
    std::optional<Clock::time_point> captured_at;
    // The view is used only inside the callback; what the later steps need goes into the locals. A
    // view of zero frames leaves packet.bytes empty, and the packet is then skipped below.
    auto read = stream_.read_packet([&](const platform::AudioPacketView& view) {
      frames = view.frames;
      captured_at = view.captured_at;
      if (view.frames == 0) return;
      if (view.silent || view.bytes.empty())
        converter_.convert_silence(view.frames, packet.bytes);
      else
        converter_.convert(view.bytes, view.frames, packet.bytes);
    });
    if (!read) return fail(read.error());
    if (!*read) return Pass::Idle;

    // A packet read across a retake belongs to neither take.
    if (const std::uint64_t now_epoch = cells_.epoch.load(); now_epoch != epoch) {
      // If the pass began at epoch 3 and a retake made it 4, seen_epoch_ becomes 4 here, so the
      // next pass does not restart a second time.
      restart_conversion(now_epoch);
      return Pass::Read;
    }
    // Counted ahead of the pause check and the offer, so paused and dropped packets are included;
    // one read across a retake has already returned.
    counts_.input_frames += frames;
    if (cells_.paused.load() || packet.bytes.empty()) {
      stamper_.reset();  // the clock leaves the pause out; the count starts again after it
      return Pass::Read;
    }

    packet.time = stamp(std::max(MediaTime{}, clock_(capture_instant(captured_at))), frames);
    // The epoch sampled before the read, not a fresh load: a retake raised since the check above
    // must still find this packet marked as older.
    packet.tag = epoch;
    switch (sender_.offer(std::move(packet))) {
      case PcmOffer::Accepted: ++counts_.packets_queued; break;
      case PcmOffer::Full: ++counts_.packets_dropped; break;
      case PcmOffer::Closed: return Pass::ChannelClosed;
    }
    return Pass::Read;
  }

  // The device's own time of the packet when it gives one (never before the start), else now.
  Clock::time_point capture_instant(std::optional<Clock::time_point> captured_at) const {
    if (!captured_at) return Clock::now();
    return std::max(*captured_at, start_instant_);
  }

  void restart_conversion(std::uint64_t epoch) {
    converter_ = AudioConverter(stream_.format());
    seen_epoch_ = epoch;
    stamper_.reset();
  }

  // Both the frame count and the rate are the device's, not those of the converted packet: 441
  // frames at 44,100 Hz last 10 ms.
  MediaTime stamp(MediaTime device, std::uint32_t frames) {
    return stamper_.stamp(device, frames, stream_.format().sample_rate);
  }

  // Members are initialised in declaration order: converter_ reads stream_, and seen_epoch_ reads
  // cells_, so each must stay below the one it reads.
  AudioSourceKind kind_;
  platform::AudioCaptureStream& stream_;
  const AudioPacketSender& sender_;
  AudioSourceCells& cells_;
  const AudioClock& clock_;
  Clock::time_point start_instant_;
  AudioConverter converter_;
  std::uint64_t seen_epoch_;
  PacketStamper stamper_;
  AudioSourceCounts counts_;
};

// Answers the reply once on either path, before any packet is read, so the waiting starter is
// released as soon as the outcome is known.
AudioSourceResult run_source_thread(platform::AudioCapture& capture, AudioSourceKind kind,
                                    const AudioPacketSender& sender, const AudioClock& clock, StartReply& reply) {
  auto stream = open_source(capture, kind);
  if (!stream) {
    reply.set_value(stream.error());
    return fail(stream.error().text);
  }
  reply.set_value(std::nullopt);
  AudioSourceResult result = CaptureLoop(kind, **stream, sender, clock).run();
  (*stream)->stop();
  // Only a failure of the running loop goes into the slot, where the session can see it without
  // joining. A start-up failure travels by the reply and the thread's result.
  if (!result) {
    AudioSourceCells& cells = *sender.cells();
    std::lock_guard lock(cells.failure_mutex);
    cells.failure = result.error();
  }
  return result;
}

}  // namespace

std::string_view audio_source_label(AudioSourceKind kind) {
  return kind == AudioSourceKind::SystemSound ? "System audio" : "Microphone";
}

PcmOffer AudioPacketSender::offer(PcmPacket packet) const {
  if (!cells_ || cells_->receiver_gone.load()) return PcmOffer::Closed;
  return cells_->queue.try_push(std::move(packet)) ? PcmOffer::Accepted : PcmOffer::Full;
}

// Without the self-check, close() would drop the very channel being assigned. The moved-from
// receiver ends up without cells, so its destructor does not mark the channel as closed.
AudioPacketReceiver& AudioPacketReceiver::operator=(AudioPacketReceiver&& other) noexcept {
  if (this != &other) {
    close();
    cells_ = std::move(other.cells_);
  }
  return *this;
}

void AudioPacketReceiver::close() {
  if (cells_) cells_->receiver_gone.store(true);
  cells_.reset();
}

// A receiver without cells yields null pointers for both members.
AudioInput AudioPacketReceiver::input() const {
  if (!cells_) return {};
  return AudioInput{.queue = &cells_->queue, .epoch = &cells_->epoch};
}

AudioChannel make_audio_channel() {
  auto cells = std::make_shared<AudioSourceCells>();
  return AudioChannel{.sender = AudioPacketSender(cells), .receiver = AudioPacketReceiver(cells)};
}

AudioSourceHandle::AudioSourceHandle(AudioSourceKind kind, std::shared_ptr<AudioSourceCells> cells,
                                     std::thread thread, std::future<AudioSourceResult> result)
    : kind_(kind), cells_(std::move(cells)), thread_(std::move(thread)), result_(std::move(result)) {}

AudioSourceHandle& AudioSourceHandle::operator=(AudioSourceHandle&& other) noexcept {
  if (this != &other) {
    // Assigning over a joinable std::thread terminates the program, so the old thread is stopped
    // and joined first.
    if (thread_.joinable()) stop_audio_source(*this);
    kind_ = other.kind_;
    cells_ = std::move(other.cells_);
    thread_ = std::move(other.thread_);
    result_ = std::move(other.result_);
  }
  return *this;
}

AudioSourceHandle::~AudioSourceHandle() {
  if (thread_.joinable()) stop_audio_source(*this);
}

void AudioSourceHandle::set_paused(bool paused) {
  if (cells_) cells_->paused.store(paused);
}

void AudioSourceHandle::raise_epoch() {
  if (cells_) cells_->epoch.fetch_add(1);
}

std::uint64_t AudioSourceHandle::epoch() const { return cells_ ? cells_->epoch.load() : 0; }

std::optional<std::string> AudioSourceHandle::failure() const {
  if (!cells_) return std::nullopt;
  std::lock_guard lock(cells_->failure_mutex);
  return cells_->failure;
}

std::expected<AudioSourceHandle, AudioStartFailure> start_audio_source(platform::AudioCapture& capture,
                                                                       AudioSourceKind kind, AudioPacketSender sender,
                                                                       AudioClock clock,
                                                                       std::chrono::milliseconds reply_wait) {
  if (!sender.cells()) return start_failure("stopped", std::string(kStoppedUnexpectedly));
  // Only the thread holds the reply, so a thread that dies before answering breaks it.
  StartReply reply;
  std::future<std::optional<AudioStartFailure>> started = reply.get_future();
  std::promise<AudioSourceResult> result;
  std::future<AudioSourceResult> result_future = result.get_future();
  // Copied before the sender moves into the thread, because the handle needs the same cells.
  std::shared_ptr<AudioSourceCells> cells = sender.cells();

  std::thread thread([&capture, kind, sender = std::move(sender), clock = std::move(clock),
                      reply = std::move(reply), result = std::move(result)]() mutable {
    // An exception leaving a thread function would terminate the program; stored in the result, it
    // reaches stop_audio_source instead.
    try {
      result.set_value(run_source_thread(capture, kind, sender, clock, reply));
    } catch (...) {
      result.set_exception(std::current_exception());
    }
  });
  // Built before the wait, so that every way out of this function has a handle to stop and join
  // the thread with.
  AudioSourceHandle handle(kind, std::move(cells), std::move(thread), std::move(result_future));

  if (started.wait_for(reply_wait) != std::future_status::ready) {
    // The join lasts until the opening returns, so this call can take longer than reply_wait. A
    // device that opens late meets the stop flag before its first pass.
    stop_audio_source(handle);
    return start_failure("start-timeout", labelled(kind, " did not start in time."));
  }
  std::optional<AudioStartFailure> failure;
  try {
    failure = started.get();
  } catch (const std::future_error&) {
    // The thread died before it could answer.
    AudioSourceResult end = stop_audio_source(handle);
    return start_failure("stopped", end ? std::string(kStoppedUnexpectedly) : end.error());
  }
  if (failure) {
    // The thread's result carries the same text but no cause code, so the reply's failure is the
    // one returned.
    stop_audio_source(handle);
    return std::unexpected(std::move(*failure));
  }
  return handle;
}

AudioSourceResult stop_audio_source(AudioSourceHandle& handle) {
  if (handle.cells_) handle.cells_->stop.store(true);
  std::optional<AudioSourceResult> ended;
  bool abnormal = false;
  if (handle.thread_.joinable()) {
    handle.thread_.join();
    try {
      // get() rethrows a stored exception and may be called once per future; the joinable check
      // keeps a second stop away from it.
      ended = handle.result_.get();
    } catch (...) {
      abnormal = true;
    }
  }
  if (auto failure = handle.failure()) return fail(*failure);
  if (abnormal) return fail(std::string(kStoppedUnexpectedly));
  // A start-up failure is returned here, since it never enters the slot.
  if (ended) return *ended;
  return AudioSourceCounts{};
}

}  // namespace tovenix::record
