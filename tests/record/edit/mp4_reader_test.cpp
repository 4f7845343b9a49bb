/*
 * Writes short MP4 recordings, reads them back and compares pictures, sound and times with what
 * went in. The recordings come from make_recording or make_patterned_recording and land in the
 * fixture's directory; a reader opened on such a file hands out frames or packets one by one until
 * EndOfStream. For the reading-thread and band-by-band ways of decoding, the pictures of a default
 * reader serve as the reference. CutPcmRange works on bytes in memory, and the last test feeds
 * damaged copies of a good file to the same readers.
 */
#include "record/mp4_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <variant>

#include "record/mp4_writer.h"
#include "recording_fixture.h"

namespace tovenix::record {
namespace {

using testing::RecordingShape;

// Reads until EndOfStream or the first error. An error is recorded as a test failure but the
// frames so far are still returned, so callers check the count before they index into the result.
std::vector<DecodedFrame> read_all_frames(Mp4VideoReader& reader) {
  std::vector<DecodedFrame> frames;
  for (;;) {
    auto next = read_mp4_video_frame(reader);
    EXPECT_TRUE(next) << (next ? "" : next.error());
    if (!next || std::holds_alternative<EndOfStream>(*next)) return frames;
    frames.push_back(std::move(std::get<DecodedFrame>(*next)));
  }
}

// Frames whose colours change from row to row and column to column (and frame to frame), so a band
// converted from the wrong rows shows.
void make_patterned_recording(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                              int frames) {
  auto writer = open_mp4_writer({path.string(), std::nullopt, width, height, 10});
  ASSERT_TRUE(writer) << writer.error();
  for (int k = 0; k < frames; ++k) {
    // Frame k sits at tick k of a 10 per second clock, so frame 3 is at 300 ms; the end time given
    // when finishing, frames * 100 ms, closes the last frame at its full length.
    TimedFrame f{{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)}, from_ticks(k, frame_base(10))};
    for (std::uint32_t y = 0; y < height; ++y)
      for (std::uint32_t x = 0; x < width; ++x) {
        std::uint8_t* p = &f.picture.pixels[(std::size_t{y} * width + x) * 4];
        // The casts wrap at 256: row 47 of frame 3 gives 47 * 5 + 3 * 20 = 295, stored as 39. Red
        // moves by 5 from one row to the next, so even a shift of a single row changes the
        // picture.
        p[0] = static_cast<std::uint8_t>(y * 5 + k * 20), p[1] = static_cast<std::uint8_t>(x * 3 + y * 7);
        p[2] = static_cast<std::uint8_t>((y / 3) % 2 ? 230 : 20), p[3] = 255;
      }
    ASSERT_TRUE((*writer)->write_mp4_video_frame(f));
  }
  ASSERT_TRUE(finish_mp4_writer(std::move(*writer), MediaTime::from_ms(frames * 100)));
}

// GoogleTest builds a new fixture object for each test, so every test has its own dir_ member and
// file names need to differ only within one test.
class Mp4ReaderTest : public ::testing::Test {
 protected:
  tovenix::testing::TempDir dir_;
  std::filesystem::path path(const char* name) const { return dir_.path() / name; }
};

TEST_F(Mp4ReaderTest, FramesComeBackInOrderWithTheirTimesAndColours) {
  const RecordingShape shape{65, 47, 10, 20, true};  // odd sizes: the writer pads to even
  testing::make_recording(path("r.mp4"), shape);
  auto reader = open_mp4_video_reader(path("r.mp4").string());
  ASSERT_TRUE(reader) << reader.error();
  EXPECT_DOUBLE_EQ((*reader)->frame_rate(), 10);
  EXPECT_NEAR((*reader)->duration().ms(), 2000, 30);
  EXPECT_EQ((*reader)->width(), 66u);
  EXPECT_EQ((*reader)->height(), 48u);

  // The reader is drained once and the checks run on the collected frames; the size assertion
  // below must stay fatal, because the loop indexes 20 frames.
  const auto frames = read_all_frames(**reader);
  ASSERT_EQ(frames.size(), 20u);
  for (int k = 0; k < 20; ++k) {
    const DecodedFrame& d = frames[static_cast<std::size_t>(k)];
    const RgbaImage& f = d.frame.picture;
    EXPECT_EQ(d.frame.time, MediaTime::from_ms(k * 100)) << k;
    EXPECT_EQ(d.duration, MediaTime::from_ms(100)) << k;
    ASSERT_EQ(f.pixels.size(), 66u * 48 * 4);
    // Every pixel, to the last columns past the converter's blocks of eight, keeps the frame's colour
    // through H.264 within a few levels; alpha is opaque.
    const auto want = testing::frame_colour(k);
    // Counts the bad pixels of a frame but prints only the first: wrong++ runs only when the pixel
    // is off, and compares equal to 0 just once. Without this a bad frame could print up to 3168
    // failures. The coordinates divide by 66, the padded width, not by the 65 asked for.
    int wrong = 0;
    for (std::size_t p = 0; p < f.pixels.size(); p += 4) {
      bool near = f.pixels[p + 3] == 255;
      // The bytes are promoted to int before the subtraction, so a value below the wanted one
      // gives a small negative number and not a wrapped one: 85 against 90 is -5, which passes.
      for (std::size_t c = 0; c < 3; ++c) near = near && std::abs(f.pixels[p + c] - want[c]) <= 8;
      if (!near && wrong++ == 0)
        ADD_FAILURE() << "frame " << k << " pixel (" << (p / 4) % 66 << ", " << (p / 4) / 66 << ") is "
                      << int(f.pixels[p]) << "," << int(f.pixels[p + 1]) << "," << int(f.pixels[p + 2]) << ","
                      << int(f.pixels[p + 3]);
    }
    EXPECT_EQ(wrong, 0) << k;
  }
}

// The WebM feed's way of reading: the decoding on the reading thread. The pictures must be those of a
// default reader, every byte.
TEST_F(Mp4ReaderTest, DecodingOnTheReadingThreadGivesTheSamePictures) {
  // Both sides are even here, so no padding takes part, and the recording has no sound.
  testing::make_recording(path("r.mp4"), RecordingShape{96, 46, 10, 15, false});
  auto plain = open_mp4_video_reader(path("r.mp4").string());
  ASSERT_TRUE(plain) << plain.error();
  const auto want = read_all_frames(**plain);
  ASSERT_EQ(want.size(), 15u);

  auto reader = open_mp4_video_reader(path("r.mp4").string(), DecodeThreads::kReadingThread);
  ASSERT_TRUE(reader) << reader.error();
  for (std::size_t k = 0; k < want.size(); ++k) {
    auto next = read_mp4_video_frame(**reader);
    ASSERT_TRUE(next && std::holds_alternative<DecodedFrame>(*next)) << k;
    TimedFrame& got = std::get<DecodedFrame>(*next).frame;
    EXPECT_EQ(got.time, want[k].frame.time) << k;
    // Fatal on purpose: the pictures are compared whole, and one differing frame is enough to end
    // the test before the rest are compared too.
    ASSERT_EQ(got.picture.pixels, want[k].frame.picture.pixels) << k;
  }
  // One read past the 15 frames must give EndOfStream as a value, not an error and not a sixteenth
  // frame.
  auto end = read_mp4_video_frame(**reader);
  ASSERT_TRUE(end);
  EXPECT_TRUE(std::holds_alternative<EndOfStream>(*end));
}

// The WebM export's way of converting: band by band, never the whole RGBA picture. The bands must put
// together the pictures of a plain reader, every byte, for a width of whole converter blocks and one
// with a part block, and bands that do not divide the height; a band's error stops the conversion.
TEST_F(Mp4ReaderTest, PicturesConvertedInBandsAreThePlainReadersPictures) {
  for (const auto& [width, height] : {std::pair{96u, 46u}, std::pair{65u, 47u}}) {
    // Both sizes go to the same path; the readers of the first round are destroyed at the end of
    // the loop body, before the file is written again. A failed assertion inside the helper leaves
    // only the helper, so the open and the frame count below are what stop this test.
    make_patterned_recording(path("b.mp4"), width, height, 4);
    auto plain = open_mp4_video_reader(path("b.mp4").string());
    ASSERT_TRUE(plain) << plain.error();
    const auto want = read_all_frames(**plain);
    ASSERT_EQ(want.size(), 4u);
    // The padded heights are 46 and 48. Full bands of 16 split 46 rows into 16 + 16 + 14, and
    // bands of 6 leave 4 rows over, while 48 divides evenly by both. The widths are 12 blocks of
    // eight for 96, and 8 blocks with 2 columns over for 66.
    for (std::uint32_t band_rows : {16u, 6u}) {
      auto reader = open_mp4_video_reader(path("b.mp4").string(), DecodeThreads::kReadingThread);
      ASSERT_TRUE(reader) << reader.error();
      for (std::size_t k = 0; k < want.size(); ++k) {
        // The callback answers false whatever time it is given, so the pixels are taken from the
        // band conversion below; the frame's width and height are still used.
        auto next = read_mp4_video_frame(**reader, [](MediaTime) { return false; });
        ASSERT_TRUE(next && std::holds_alternative<DecodedFrame>(*next)) << k;
        const DecodedFrame& frame = std::get<DecodedFrame>(*next);
        // These are the padded sizes from the frame, 66 by 48 for a 65 by 47 recording, and not
        // the loop's width and height.
        const std::uint32_t even_width = frame.frame.picture.width, even_height = frame.frame.picture.height;
        std::vector<std::uint8_t> whole;
        std::uint32_t next_row = 0;
        auto converted = convert_mp4_video_bands(
            **reader, frame, band_rows,
            [&](std::uint32_t first, std::uint32_t rows, const std::uint8_t* rgba, std::size_t stride) {
              // Each band must start where the one before ended, so gaps, overlaps and bands out
              // of order all show.
              EXPECT_EQ(first, next_row);
              EXPECT_LE(rows, band_rows);
              EXPECT_GE(stride, std::size_t{even_width} * 4);
              // The stride may be longer than a row of pixels, so rows are copied one at a time
              // and anything after the last pixel is left out. Appending the whole band at once
              // would be right only when stride equals even_width * 4.
              for (std::uint32_t y = 0; y < rows; ++y)
                whole.insert(whole.end(), rgba + y * stride, rgba + y * stride + std::size_t{even_width} * 4);
              // Set from the band itself and not added up, so one misplaced band does not make
              // every later one fail too.
              next_row = first + rows;
              return Status{};
            });
        ASSERT_TRUE(converted) << converted.error();
        // Catches a conversion that ends early without an error, with the bottom rows never
        // delivered.
        EXPECT_EQ(next_row, even_height);
        EXPECT_EQ(whole, want[k].frame.picture.pixels) << width << " wide, bands of " << band_rows << ", frame " << k;
      }
    }
  }
  // The file left by the loop is the 65 by 47 one, 48 rows once padded, which makes three bands of
  // 16. The error comes from the second, so a count of exactly 2 shows that the third was not
  // delivered.
  auto reader = open_mp4_video_reader(path("b.mp4").string());
  ASSERT_TRUE(reader);
  auto next = read_mp4_video_frame(**reader, [](MediaTime) { return false; });
  ASSERT_TRUE(next && std::holds_alternative<DecodedFrame>(*next));
  int bands = 0;
  auto stopped = convert_mp4_video_bands(**reader, std::get<DecodedFrame>(*next), 16,
                                         [&](std::uint32_t, std::uint32_t, const std::uint8_t*, std::size_t) -> Status {
                                           return ++bands == 2 ? fail("full") : Status{};
                                         });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "full");
  EXPECT_EQ(bands, 2);
}

TEST_F(Mp4ReaderTest, ASeekStartsAtTheKeyFrameBeforeTheTimeAndGoesOnInOrder) {
  // A hundred frames at 10 per second last 10 s, with the last frame at 9900 ms. The seek to 7500
  // ms may therefore land on any frame from 5500 ms up to 7500 ms.
  testing::make_recording(path("long.mp4"), RecordingShape{64, 48, 10, 100, true});
  auto video = open_mp4_video_reader(path("long.mp4").string());
  ASSERT_TRUE(video) << video.error();
  ASSERT_TRUE(seek_mp4_video_reader(**video, MediaTime::from_ms(7500)));
  const auto frames = read_all_frames(**video);
  ASSERT_FALSE(frames.empty());
  // Key frames come at least every two seconds.
  EXPECT_LE(frames.front().frame.time, MediaTime::from_ms(7500));
  EXPECT_GE(frames.front().frame.time, MediaTime::from_ms(5500));
  EXPECT_EQ(frames.back().frame.time, MediaTime::from_ms(9900));
  for (std::size_t i = 1; i < frames.size(); ++i)
    EXPECT_EQ(frames[i].frame.time, frames[i - 1].frame.time + MediaTime::from_ms(100));
  // The frame number is worked back from the time, since the exact key frame is left open: 6000 ms
  // gives k = 60 and a red of 600 % 256 = 88. Only the red of the middle pixel is compared;
  // neighbouring frames differ there by at least 10, more than the tolerance of 8.
  const int k = static_cast<int>(to_ticks(frames.front().frame.time, frame_base(10)));
  EXPECT_NEAR(frames.front().frame.picture.pixels[(24 * 64 + 32) * 4], testing::frame_colour(k)[0], 8);

  auto opened = open_mp4_audio_reader(path("long.mp4").string());
  ASSERT_TRUE(opened) << opened.error();
  // std::get throws if the variant holds NoAudioTrack; the recording above was made with sound, so
  // the reader is expected here.
  auto& audio = *std::get<std::unique_ptr<Mp4AudioReader>>(*opened);
  ASSERT_TRUE(seek_mp4_audio_reader(audio, MediaTime::from_ms(7500)));
  auto packet = read_mp4_audio_packet(audio);
  ASSERT_TRUE(packet && std::holds_alternative<DecodedAudioPacket>(*packet));
  const MediaTime at = std::get<DecodedAudioPacket>(*packet).time;
  EXPECT_LE(at, MediaTime::from_ms(7500));
  EXPECT_GE(at, MediaTime::from_ms(7000));
}

TEST_F(Mp4ReaderTest, SoundComesBackAs48kStereoAndASilentRecordingHasNoTrack) {
  testing::make_recording(path("s.mp4"));
  auto opened = open_mp4_audio_reader(path("s.mp4").string());
  ASSERT_TRUE(opened) << opened.error();
  // get_if gives null for another alternative, so a missing track fails the assertion below
  // instead of throwing.
  auto* reader = std::get_if<std::unique_ptr<Mp4AudioReader>>(&*opened);
  ASSERT_TRUE(reader);
  EXPECT_EQ((*reader)->format().sample_rate, 48000u);
  EXPECT_EQ((*reader)->format().channels, 2u);
  std::size_t bytes = 0;
  std::optional<MediaTime> last_time;
  for (;;) {
    auto packet = read_mp4_audio_packet(**reader);
    ASSERT_TRUE(packet) << packet.error();
    if (std::holds_alternative<EndOfStream>(*packet)) break;
    const auto& p = std::get<DecodedAudioPacket>(*packet);
    // Times must grow strictly from packet to packet; the first packet has nothing to be compared
    // with.
    if (last_time) {
      EXPECT_GT(p.time, *last_time);
    }
    last_time = p.time;
    bytes += p.bytes.size();
  }
  // A sample frame is 4 bytes, two channels of 16 bits, so two seconds are 384000 bytes; the
  // tolerance of 0.05 s allows 9600 bytes either way.
  EXPECT_NEAR(static_cast<double>(bytes) / 4 / 48000, 2.0, 0.05);

  testing::make_recording(path("quiet.mp4"), RecordingShape{64, 48, 10, 5, false});
  auto quiet = open_mp4_audio_reader(path("quiet.mp4").string());
  ASSERT_TRUE(quiet) << quiet.error();
  // A recording without sound opens successfully and says so through the variant; it is not an
  // error.
  EXPECT_TRUE(std::holds_alternative<NoAudioTrack>(*quiet));
}

TEST(CutPcmRange, KeepsThePartInsideTheRange) {
  const AudioFormat stereo{};
  // One second of 48 kHz stereo at 4 bytes a sample frame, so a packet at 1000 ms covers the time
  // up to 2000 ms.
  const std::vector<std::uint8_t> second(48000 * 4, 7);
  auto ms = [](double v) { return MediaTime::from_ms_double(v); };
  // Sample k of a 48 kHz stream as the reader gives it: rounded to the nanosecond.
  auto sample = [](std::int64_t k) { return from_ticks(k, sample_base(48000)); };
  // start_ms is the piece's time counted from the start of the range, not from the packet: a
  // packet at 1000 ms in a range from 500 ms starts at 500. A bytes value of 0 means that no piece
  // is expected at all.
  struct Case {
    MediaTime packet, from, to;
    std::size_t bytes;
    double start_ms;
  };
  const Case cases[] = {
      {ms(1000), ms(1010), ms(1020), 1920, 0},        // frames 480..959
      {ms(1000), ms(500), ms(1500), 24000 * 4, 500},  // the range starts before the packet
      {ms(1000), ms(1990), ms(5000), 480 * 4, 0},     // the packet's last 10 ms
      {ms(1000), ms(0), ms(1000), 0, 0},              // the range ends where the packet starts
      {ms(1000), ms(2000), ms(3000), 0, 0},           // the range starts after it
      // Boundaries on samples, each rounded its own way (the packet's down, the range's up): frames
      // 481..960 still, not 482..961.
      {sample(1), sample(482), sample(962), 1920, 0},
  };
  for (const Case& c : cases) {
    auto piece = cut_pcm_range(second, c.packet, stereo, c.from, c.to);
    if (c.bytes == 0) {
      EXPECT_FALSE(piece) << c.from.ns();
      continue;
    }
    ASSERT_TRUE(piece) << c.from.ns();
    EXPECT_EQ(piece->bytes.size(), c.bytes) << c.from.ns();
    // The tolerance is in milliseconds, so 1e-6 allows one nanosecond of rounding.
    EXPECT_NEAR(piece->time.ms(), c.start_ms, 1e-6) << c.from.ns();
  }
  EXPECT_FALSE(cut_pcm_range({1, 2, 3}, {}, stereo, {}, ms(10)));  // shorter than one sample frame
  // With zero channels a sample frame has no size to divide by; the result must be no piece.
  EXPECT_FALSE(cut_pcm_range(second, {}, AudioFormat{48000, 0, 16}, {}, ms(10)));
  EXPECT_EQ(default_frame_duration(30), MediaTime::from_ns(33'333'333));
  // A rate of 0 has no frame length of its own and gets one second, the same as a rate of 1.
  EXPECT_EQ(default_frame_duration(0), MediaTime::from_ms(1000));
  EXPECT_EQ(wrap_copy_error("No space left on device"), "The recording could not be copied: No space left on device");
}

// Damaged files end in an error or an early end, never in a crash or a hang.
TEST_F(Mp4ReaderTest, DamagedFilesFailCleanly) {
  testing::make_recording(path("good.mp4"));
  std::ifstream in(path("good.mp4"), std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), {});
  struct Damage {
    const char* name;
    std::string bytes;
  };
  std::string flipped = whole;
  // Every 97th byte from a third of the way in is changed; XOR with a value other than zero always
  // alters the byte. The first third stays as it was.
  for (std::size_t i = whole.size() / 3; i < whole.size(); i += 97) flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
  const Damage damages[] = {
      {"empty", ""},
      {"header only", whole.substr(0, 40)},
      {"half", whole.substr(0, whole.size() / 2)},
      {"all but the last byte", whole.substr(0, whole.size() - 1)},
      {"flipped bytes", flipped},
      {"noise", std::string(5000, '\x8e')},
  };
  for (const Damage& d : damages) {
    const auto file = path("bad.mp4");
    // The temporary stream closes at the end of this statement, so the bytes are on file before a
    // reader opens it; trunc drops the previous damage.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << d.bytes;
    // Failing to open is an accepted outcome, so there is no else branch. If the file opens,
    // whatever frames come out must still have complete pixel buffers.
    if (auto video = open_mp4_video_reader(file.string())) {
      // The good file holds 20 frames, so 1000 reads are ample, and a reader that kept returning
      // frames could not keep the loop going.
      for (int guard = 0; guard < 1000; ++guard) {
        auto next = read_mp4_video_frame(**video);
        if (!next || std::holds_alternative<EndOfStream>(*next)) break;
        const RgbaImage& f = std::get<DecodedFrame>(*next).frame.picture;
        EXPECT_EQ(f.pixels.size(), std::size_t{f.width} * f.height * 4) << d.name;
      }
    }
    if (auto audio = open_mp4_audio_reader(file.string())) {
      if (auto* reader = std::get_if<std::unique_ptr<Mp4AudioReader>>(&*audio)) {
        for (int guard = 0; guard < 1000; ++guard) {
          auto next = read_mp4_audio_packet(**reader);
          if (!next || std::holds_alternative<EndOfStream>(*next)) break;
        }
      }
    }
  }
  auto missing = open_mp4_video_reader(path("nothing-here.mp4").string());
  ASSERT_FALSE(missing);
  // rfind with position 0 can match only at the very start, so this tests the prefix and leaves
  // the reason after it open.
  EXPECT_EQ(missing.error().rfind("The MP4 could not be opened for decoding: ", 0), 0u);
}

}  // namespace
}  // namespace tovenix::record
