#include "platform/linux/pulse_audio_capture.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <optional>
#include <vector>

namespace tovenix::platform::linux {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Opening gives up well inside the five seconds a recording's start waits for a source, so the start
// reports why rather than a time-out.
constexpr auto kOpenBudget = 3s;
// Packets of about 20 ms: the mixer's delay stays short, and a source wakes 50 times a second rather
// than the 100 times that 10 ms packets cost (a point of a core for the two sources of a recording).
constexpr pa_usec_t kFragmentUsec = 20'000;

std::string error_text(int code) { return std::string(pa_strerror(code)) + " (" + std::to_string(code) + ")"; }

// WAVE channel-mask bit of a PulseAudio speaker position; -1 for positions the mask has no bit for.
int wave_bit(pa_channel_position_t position) {
  switch (position) {
    case PA_CHANNEL_POSITION_FRONT_LEFT: return 0;
    case PA_CHANNEL_POSITION_FRONT_RIGHT: return 1;
    case PA_CHANNEL_POSITION_FRONT_CENTER: return 2;
    case PA_CHANNEL_POSITION_LFE: return 3;
    case PA_CHANNEL_POSITION_REAR_LEFT: return 4;
    case PA_CHANNEL_POSITION_REAR_RIGHT: return 5;
    case PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER: return 6;
    case PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER: return 7;
    case PA_CHANNEL_POSITION_REAR_CENTER: return 8;
    case PA_CHANNEL_POSITION_SIDE_LEFT: return 9;
    case PA_CHANNEL_POSITION_SIDE_RIGHT: return 10;
    case PA_CHANNEL_POSITION_TOP_CENTER: return 11;
    case PA_CHANNEL_POSITION_TOP_FRONT_LEFT: return 12;
    case PA_CHANNEL_POSITION_TOP_FRONT_CENTER: return 13;
    case PA_CHANNEL_POSITION_TOP_FRONT_RIGHT: return 14;
    case PA_CHANNEL_POSITION_TOP_REAR_LEFT: return 15;
    case PA_CHANNEL_POSITION_TOP_REAR_CENTER: return 16;
    case PA_CHANNEL_POSITION_TOP_REAR_RIGHT: return 17;
    default: return -1;
  }
}

// The device's channels reordered the way a WAVE channel mask lists them (positioned channels by
// ascending bit, then the rest), so the mask describes the order the server delivers. The server only
// permutes the channels; it mixes nothing.
struct MaskedLayout {
  pa_channel_map map{};
  std::uint32_t mask = 0;
};

MaskedLayout mask_order(const pa_channel_map& device) {
  std::vector<pa_channel_position_t> placed, unplaced;
  for (unsigned c = 0; c < device.channels; ++c)
    (wave_bit(device.map[c]) >= 0 ? placed : unplaced).push_back(device.map[c]);
  std::ranges::stable_sort(placed, {}, [](pa_channel_position_t p) { return wave_bit(p); });
  MaskedLayout layout;
  layout.map.channels = device.channels;
  unsigned c = 0;
  for (pa_channel_position_t p : placed) {
    layout.map.map[c++] = p;
    layout.mask |= 1u << wave_bit(p);
  }
  for (pa_channel_position_t p : unplaced) layout.map.map[c++] = p;
  return layout;
}

// The device's own sample format when the converter reads it; otherwise the server converts to 32-bit
// float, which the converter always reads, rather than refusing a device it can record.
pa_sample_format_t readable_format(pa_sample_format_t device) {
  switch (device) {
    case PA_SAMPLE_S16LE:
    case PA_SAMPLE_S32LE:
    case PA_SAMPLE_FLOAT32LE: return device;
    default: return PA_SAMPLE_FLOAT32LE;
  }
}

AudioStreamFormat describe(const pa_sample_spec& spec, std::uint32_t mask) {
  return AudioStreamFormat{.sample_rate = spec.rate,
                           .channel_mask = mask,
                           .channels = spec.channels,
                           .bits_per_sample = static_cast<std::uint16_t>(pa_sample_size(&spec) * 8),
                           .is_float = spec.format == PA_SAMPLE_FLOAT32LE};
}

AudioOpenError open_error(AudioOpenStep step, std::string detail) { return {step, std::move(detail)}; }

struct SourceInfo {
  bool done = false;
  bool found = false;
  std::string name;
  pa_sample_spec spec{};
  pa_channel_map map{};
  bool monitor = false;  // the monitor of an output, not an input
};

// One connection with its own main loop, driven only by the thread that owns the stream.
class PulseConnection {
 public:
  PulseConnection() : loop_(pa_mainloop_new()) {}
  ~PulseConnection() {
    if (context_) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    if (loop_) pa_mainloop_free(loop_);
  }
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  pa_context* context() const { return context_; }
  int last_error() const { return context_ ? pa_context_errno(context_) : PA_ERR_INTERNAL; }

  std::optional<AudioOpenError> connect(const std::string& server, Clock::time_point deadline) {
    if (!loop_) return open_error(AudioOpenStep::Unavailable, error_text(PA_ERR_INTERNAL));
    context_ = pa_context_new(pa_mainloop_get_api(loop_), "Tovenix");
    if (!context_) return open_error(AudioOpenStep::Unavailable, error_text(PA_ERR_INTERNAL));
    if (pa_context_connect(context_, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      return open_error(AudioOpenStep::Unavailable, error_text(last_error()));
    const bool settled = run_until(deadline, [&] {
      const pa_context_state_t state = pa_context_get_state(context_);
      return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!settled) return open_error(AudioOpenStep::Unavailable, error_text(PA_ERR_TIMEOUT));
    if (pa_context_get_state(context_) != PA_CONTEXT_READY)
      return open_error(AudioOpenStep::Unavailable, error_text(last_error()));
    return std::nullopt;
  }

  // Waits for an operation the callbacks finish; false when it failed or the time ran out.
  bool finish(pa_operation* op, Clock::time_point deadline) {
    if (!op) return false;
    const bool done = run_until(deadline, [&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
    const bool ok = done && pa_operation_get_state(op) == PA_OPERATION_DONE;
    if (!done) pa_operation_cancel(op);
    pa_operation_unref(op);
    return ok;
  }

  template <class Done>
  bool run_until(Clock::time_point deadline, Done done) {
    while (!done()) {
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      if (!wait(std::min(left, std::chrono::microseconds(50'000)))) return false;
    }
    return true;
  }

  // Sleeps until the server sends something (or a timer of the connection runs out) or `most` passes,
  // then handles it. False when the connection failed.
  bool wait(std::chrono::microseconds most) {
    return pa_mainloop_prepare(loop_, static_cast<int>(most.count())) >= 0 && pa_mainloop_poll(loop_) >= 0 &&
           pa_mainloop_dispatch(loop_) >= 0;
  }

  // Handles whatever the server has sent, without waiting.
  void pump() {
    for (int i = 0; i < 64 && pa_mainloop_iterate(loop_, 0, nullptr) > 0; ++i) {
    }
  }

 private:
  pa_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
};

std::optional<std::string> default_device_name(PulseConnection& pulse, AudioEndpoint endpoint,
                                               Clock::time_point deadline) {
  struct Answer {
    bool done = false;
    std::string name;
  } answer;
  const bool playback = endpoint == AudioEndpoint::Playback;
  auto* op = pa_context_get_server_info(
      pulse.context(),
      playback ? +[](pa_context*, const pa_server_info* info, void* data) {
        auto* a = static_cast<Answer*>(data);
        if (info && info->default_sink_name) a->name = info->default_sink_name;
        a->done = true;
      }
               : +[](pa_context*, const pa_server_info* info, void* data) {
                   auto* a = static_cast<Answer*>(data);
                   if (info && info->default_source_name) a->name = info->default_source_name;
                   a->done = true;
                 },
      &answer);
  if (!pulse.finish(op, deadline) || answer.name.empty()) return std::nullopt;
  return answer.name;
}

std::optional<std::string> monitor_of(PulseConnection& pulse, const std::string& sink, Clock::time_point deadline) {
  std::optional<std::string> monitor;
  auto* op = pa_context_get_sink_info_by_name(
      pulse.context(), sink.c_str(),
      [](pa_context*, const pa_sink_info* info, int eol, void* data) {
        if (eol == 0 && info && info->monitor_source_name)
          *static_cast<std::optional<std::string>*>(data) = info->monitor_source_name;
      },
      &monitor);
  if (!pulse.finish(op, deadline)) return std::nullopt;
  return monitor;
}

SourceInfo source_info(PulseConnection& pulse, const std::string& name, Clock::time_point deadline) {
  SourceInfo found;
  auto* op = pa_context_get_source_info_by_name(
      pulse.context(), name.c_str(),
      [](pa_context*, const pa_source_info* info, int eol, void* data) {
        auto* f = static_cast<SourceInfo*>(data);
        if (eol != 0 || !info) return;
        f->found = true;
        f->name = info->name ? info->name : "";
        f->spec = info->sample_spec;
        f->map = info->channel_map;
        f->monitor = info->monitor_of_sink != PA_INVALID_INDEX;
      },
      &found);
  pulse.finish(op, deadline);
  return found;
}

class PulseStream final : public AudioCaptureStream {
 public:
  PulseStream(std::unique_ptr<PulseConnection> pulse, pa_stream* stream, AudioStreamFormat format)
      : pulse_(std::move(pulse)), stream_(stream), format_(format),
        frame_bytes_(std::size_t{format.channels} * (format.bits_per_sample / 8u)) {}
  ~PulseStream() override {
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
  }

  // Attaches the stream, corked, to the server's source `source`.
  std::optional<AudioOpenError> connect(const std::string& source, const pa_sample_spec& spec,
                                        Clock::time_point deadline) {
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragmentUsec, &spec));
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE |
                                                      PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_START_CORKED);
    if (pa_stream_connect_record(stream_, source.c_str(), &attr, flags) < 0)
      return open_error(AudioOpenStep::Open, error_text(pulse_->last_error()));
    const bool settled = pulse_->run_until(deadline, [&] { return pa_stream_get_state(stream_) != PA_STREAM_CREATING; });
    if (!settled) return open_error(AudioOpenStep::Attach, error_text(PA_ERR_TIMEOUT));
    if (pa_stream_get_state(stream_) != PA_STREAM_READY)
      return open_error(AudioOpenStep::Attach, error_text(pulse_->last_error()));
    return std::nullopt;
  }

  const AudioStreamFormat& format() const override { return format_; }

  Status start() override {
    if (!pulse_->finish(pa_stream_cork(stream_, 0, nullptr, nullptr), Clock::now() + kOpenBudget))
      return fail(error_text(pulse_->last_error()));
    return {};
  }

  Result<bool> read_packet(const std::function<void(const AudioPacketView&)>& use) override {
    pulse_->pump();
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) return fail(error_text(pulse_->last_error()));
    if (pa_stream_readable_size(stream_) == 0) return false;
    const void* data = nullptr;
    std::size_t bytes = 0;
    if (pa_stream_peek(stream_, &data, &bytes) < 0) return fail(error_text(pulse_->last_error()));
    if (bytes == 0) return false;
    AudioPacketView view{.bytes = {}, .frames = static_cast<std::uint32_t>(bytes / frame_bytes_), .silent = false,
                         .captured_at = captured_at()};
    // A hole in the stream (no data for these bytes) counts as silence; it keeps the timeline whole.
    if (data) view.bytes = {static_cast<const std::uint8_t*>(data), bytes};
    use(view);
    pa_stream_drop(stream_);
    return true;
  }

  // The server sends a fragment every 20 ms while the stream runs: the reader sleeps until one comes.
  void wait_for_packet(std::chrono::milliseconds most) override {
    if (pa_stream_readable_size(stream_) == 0) (void)pulse_->wait(most);
  }

  void stop() override {
    if (!stopped_ && pa_stream_get_state(stream_) == PA_STREAM_READY)
      pulse_->finish(pa_stream_cork(stream_, 1, nullptr, nullptr), Clock::now() + 500ms);
    stopped_ = true;
  }

 private:
  // The oldest unread sample was captured the stream's whole latency ago; unknown until the server's
  // first timing report.
  std::optional<Clock::time_point> captured_at() const {
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream_, &latency, &negative) < 0) return std::nullopt;
    const auto now = Clock::now();
    return negative ? now : now - std::chrono::microseconds(latency);
  }

  std::unique_ptr<PulseConnection> pulse_;
  pa_stream* stream_;
  AudioStreamFormat format_;
  std::size_t frame_bytes_;
  bool stopped_ = false;
};

class PulseAudioCapture final : public AudioCapture {
 public:
  explicit PulseAudioCapture(std::string server) : server_(std::move(server)) {}

  std::expected<std::unique_ptr<AudioCaptureStream>, AudioOpenError> open(AudioEndpoint endpoint) override {
    const auto deadline = Clock::now() + kOpenBudget;
    auto pulse = std::make_unique<PulseConnection>();
    if (auto failed = pulse->connect(server_, deadline)) return std::unexpected(*failed);

    auto device = default_device_name(*pulse, endpoint, deadline);
    if (device && endpoint == AudioEndpoint::Playback) device = monitor_of(*pulse, *device, deadline);
    if (!device) return std::unexpected(open_error(AudioOpenStep::NoDevice, error_text(PA_ERR_NOENTITY)));
    SourceInfo source = source_info(*pulse, *device, deadline);
    if (!source.found) return std::unexpected(open_error(AudioOpenStep::Format, error_text(pulse->last_error())));
    // Without an input device the server names an output's monitor as its default input; recording it
    // as the microphone would put the system sound in twice.
    if (endpoint == AudioEndpoint::Recording && source.monitor)
      return std::unexpected(open_error(AudioOpenStep::NoDevice, error_text(PA_ERR_NOENTITY)));

    pa_sample_spec spec = source.spec;
    spec.format = readable_format(spec.format);
    const MaskedLayout layout = mask_order(source.map);
    if (!pa_sample_spec_valid(&spec) || !pa_channel_map_valid(&layout.map) || layout.map.channels != spec.channels)
      return std::unexpected(open_error(AudioOpenStep::Format, error_text(PA_ERR_NOTSUPPORTED)));

    pa_stream* stream = pa_stream_new(pulse->context(), "Recording", &spec, &layout.map);
    if (!stream) return std::unexpected(open_error(AudioOpenStep::Open, error_text(pulse->last_error())));
    auto owned = std::make_unique<PulseStream>(std::move(pulse), stream, describe(spec, layout.mask));
    if (auto failed = owned->connect(source.name, spec, deadline)) return std::unexpected(*failed);
    return owned;
  }

 private:
  std::string server_;
};

}  // namespace

std::unique_ptr<AudioCapture> make_pulse_audio_capture(std::string server) {
  return std::make_unique<PulseAudioCapture>(std::move(server));
}

}  // namespace tovenix::platform::linux
