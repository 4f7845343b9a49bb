// The WebM branch of the export: VP9 picture and Opus sound of the trimmed range, every packet decoded
// back as it is made, the finished file read back and checked before it replaces the destination. The
// frames are read and converted, and the picture's packets decoded back, on threads of their own beside
// the encoder (see WebmFrameFeed and Vp9DecodeBack); the sound, the encoder and the file stay here.

#include <cmath>
#include <limits>
#include <variant>

#include "picture/synced_write.h"
#include "record/export/export_recording.h"
#include "record/webm/webm_check.h"
#include "record/webm/webm_codecs.h"
#include "record/webm/webm_frame_feed.h"
#include "record/webm/webm_muxer.h"

namespace tovenix::record {
namespace fs = std::filesystem;
namespace {

// The sound side of the loop: pending samples, the encoder, and what has been written.
struct SoundTrack {
  PcmRangeReader range;
  std::unique_ptr<OpusStream> opus;
  std::vector<std::int16_t> pending;
  std::uint64_t written = 0;  // packets; packet k starts at k x 20 ms

  MediaTime packet_start(std::uint64_t k) const { return from_ticks(static_cast<std::int64_t>(k), TimeBase{1, 50}); }

  // Encodes and writes the packets that start at or before `until` (range time; the end of time: all
  // that is left).
  Status encode_sound_until(MediaTime until, WebmMuxer& muxer) {
    if (!opus) return {};
    while (until >= packet_start(written)) {
      while (pending.size() < OpusStream::kInterleaved) {
        auto chunk = pull_pcm_chunk(range);
        if (!chunk) return fail(chunk.error());
        if (!*chunk) break;
        pending.insert(pending.end(), (*chunk)->begin(), (*chunk)->end());
      }
      if (pending.empty()) return {};
      // The last packet is completed with silence.
      if (pending.size() < OpusStream::kInterleaved) pending.resize(OpusStream::kInterleaved, 0);
      auto packet = opus->encode(std::span(pending.data(), OpusStream::kInterleaved));
      if (!packet) return fail(packet.error());
      pending.erase(pending.begin(), pending.begin() + OpusStream::kInterleaved);
      if (auto wrote = muxer.write_audio(*packet, packet_start(written)); !wrote)
        return wrote;
      ++written;
    }
    return {};
  }
};


// `video` is the recording's video reader, opened to decode on the reading thread: the frame feed's one
// thread, instead of decoder threads of their own, one per processor, taking turns with the encoder's.
Result<WebmExpectation> encode_range(std::unique_ptr<Mp4VideoReader> video, const fs::path& source,
                                     const fs::path& temp, MediaTime start, MediaTime end, ExportTicker& ticker) {
  // Decoding begins at the key frame before the range, not at the start of the recording.
  if (auto moved = seek_mp4_video_reader(*video, start); !moved) return fail(moved.error());
  const double rate = webm_frame_rate(video->frame_rate());
  WebmFrameFeed frames(std::move(video), start, end);
  SoundTrack sound;
  auto audio_open = open_mp4_audio_reader(source.string());
  if (!audio_open) return fail(audio_open.error());
  if (auto* found = std::get_if<std::unique_ptr<Mp4AudioReader>>(&*audio_open)) {
    sound.range.format = (*found)->format();
    sound.range.reader = std::move(*found);
    if (auto moved = seek_mp4_audio_reader(*sound.range.reader, start); !moved) return fail(moved.error());
  }
  sound.range.start = start;
  sound.range.end = end;

  auto muxer = WebmMuxer::open(temp);
  if (!muxer) return fail(muxer.error());
  auto first = frames.next(ticker);
  if (!first) return fail(first.error());
  if (!*first) return fail("The recording lost its picture.");
  FedFrame current = std::move(**first);
  if (!current.picture) return fail(current.picture.error());
  const I420Frame* picture = &*current.picture;

  WebmExpectation expected;
  const MediaTime frame_duration = webm_frame_duration(rate);
  // The check compares with the file's own nanosecond figures.
  expected.frame_duration_ns = frame_duration.ns();
  expected.width = picture->width;
  expected.height = picture->height;
  auto vp9 = Vp9Stream::open(picture->width, picture->height, rate);
  if (!vp9) return fail(vp9.error());

  auto first_chunk = pull_pcm_chunk(sound.range);
  if (!first_chunk) return fail(first_chunk.error());
  if (*first_chunk && !(*first_chunk)->empty()) {
    sound.pending = std::move(**first_chunk);
    auto opus = OpusStream::open();
    if (!opus) return fail(opus.error());
    sound.opus = std::move(*opus);
  }
  if (auto added = (*muxer)->add_video_track(picture->width, picture->height, frame_duration); !added)
    return fail(added.error());
  if (sound.opus) {
    if (auto added = (*muxer)->add_audio_track(make_opus_head(sound.opus->pre_skip())); !added)
      return fail(added.error());
  }

  const MediaTime span = end - start;
  for (;;) {
    auto next = frames.next(ticker);
    if (!next) return fail(next.error());
    const MediaTime until = *next ? (*next)->time : MediaTime::max();
    if (auto encoded = sound.encode_sound_until(until, **muxer); !encoded) return fail(encoded.error());
    auto packet = (*vp9)->encode_vp9_frame(*picture);
    if (!packet) return fail(packet.error());
    if (auto wrote = (*muxer)->write_video(packet->bytes, current.time, packet->key); !wrote)
      return fail(wrote.error());
    ++expected.video_packets;
    expected.last_video_ns = current.time.ns();
    if (span > MediaTime{}) {
      if (auto going = ticker.tick(share_of(current.time, span)); !going) return fail(going.error());
    }
    if (!*next) break;
    frames.reuse(std::move(*current.picture));
    current = std::move(**next);
    if (!current.picture) return fail(current.picture.error());
    picture = &*current.picture;
  }
  if (auto rest = sound.encode_sound_until(MediaTime::max(), **muxer); !rest)
    return fail(rest.error());
  if (auto drained = (*vp9)->finish_vp9_stream(); !drained) return fail(drained.error());
  expected.sound_allowance_s = 0.2;
  if (sound.opus) {
    if (sound.opus->decoded_frames() != sound.opus->decoded_packets() * OpusStream::kFrameSamples)
      return fail("The WebM sound did not come back whole.");
    expected.sound = true;
    expected.sound_packets = sound.written;
    expected.sound_allowance_s = static_cast<double>(sound.opus->decoded_frames()) / 48000.0 + 0.2;
  }
  if (auto finished = (*muxer)->finish(); !finished) return fail(finished.error());
  return expected;
}

}  // namespace

Result<double> export_webm(const fs::path& source, const fs::path& destination, double start, double end,
                           ExportTicker ticker) {
  if (!is_plain_file(source)) return fail(std::string(kRecordingGoneText));
  // The reader that gives the duration also reads the frames: the file is opened and probed once.
  auto video = open_mp4_video_reader(source.string(), DecodeThreads::kReadingThread);
  if (!video) return fail(video.error());
  const MediaTime duration = (*video)->duration();
  const auto [from, to] = clamp_trim_range(start, end, duration.seconds());
  auto staged = picture::make_temp_sibling_path(destination);
  if (!staged) return fail(staged.error());
  ExportTicker encoding = ticker.stage(0, 0.97);
  auto expected = encode_range(std::move(*video), source, staged->temp_path(), MediaTime::from_seconds_double(from),
                               MediaTime::from_seconds_double(to), encoding);
  if (!expected) return fail(expected.error());
  auto checked = check_webm_file(staged->temp_path(), *expected);
  if (!checked) return fail("The WebM came back broken.");
  auto committed = picture::write_file_synced(std::move(*staged));
  if (!committed) return fail(committed.error());
  return *checked;
}

}  // namespace tovenix::record
