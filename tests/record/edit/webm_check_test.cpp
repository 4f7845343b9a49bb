/*
 * Builds small WebM files byte by byte in memory, reads each into a summary and compares that with
 * what an export would expect. The helpers nest: id_bytes and element make single elements, cat
 * joins them, and make_file assembles a whole file from a FileSpec. The defaults of FileSpec and
 * the values in expectation() describe the same file and must change together, since the failing
 * cases each alter one side and count on the rest agreeing. Reading and checking are separate
 * steps, so a test can tell a file that cannot be read from one that reads well but does not
 * match.
 */
#include "record/webm/webm_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace tovenix::record {
namespace {

using Bytes = std::vector<std::uint8_t>;

// EBML by hand: an ID with its marker bits, a size (8-byte form, or "unknown"), a body.
Bytes id_bytes(std::uint32_t id) {
  // Leading zero bytes are dropped: 0x4286 becomes 42 86 and 0xA3 becomes the single byte A3. Once
  // a byte is out, later zeros are kept.
  Bytes out;
  for (int shift = 24; shift >= 0; shift -= 8)
    if (id >> shift || !out.empty() || shift == 0) out.push_back(static_cast<std::uint8_t>(id >> shift));
  return out;
}
// The size is written in its longest form, 01 followed by seven bytes with the highest first, so a
// body of 5 bytes gets 01 00 00 00 00 00 00 05. This makes a head longer than needed but spares
// working out the shortest form.
Bytes element(std::uint32_t id, const Bytes& body) {
  Bytes out = id_bytes(id);
  out.push_back(0x01);
  for (int shift = 48; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(body.size() >> shift));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}
// FF is the one-byte size with all value bits set, which EBML reserves for a size not known.
// Nothing marks the end of the body, so the reader has to find it from what follows.
Bytes unknown_size(std::uint32_t id, const Bytes& body) {
  Bytes out = id_bytes(id);
  out.push_back(0xFF);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}
Bytes uint_element(std::uint32_t id, std::uint64_t value, int bytes = 0) {
  Bytes body;
  for (int i = 7; i >= 0; --i)
    if (value >> (8 * i) || !body.empty() || i == 0 || bytes > i) body.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return element(id, body);
}
Bytes text_element(std::uint32_t id, const std::string& text) { return element(id, Bytes(text.begin(), text.end())); }
Bytes float_element(std::uint32_t id, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  Bytes body;
  for (int i = 7; i >= 0; --i) body.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  return element(id, body);
}
// The list holds copies of its parts, so a caller may assign the result back to one of them, as
// make_file does with cluster_body.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// A block body: track 1 or 2 (one-byte form), relative time, flags, payload.
Bytes block_body(std::uint8_t track, std::int16_t relative, std::uint8_t flags, Bytes payload = {0xAB, 0xCD}) {
  // Sized once and filled: growing a four-byte vector by the payload trips a false out-of-bounds warning
  // of GCC 12's optimiser.
  Bytes out(4 + payload.size());
  out[0] = static_cast<std::uint8_t>(0x80 | track);
  // The relative time is a signed 16-bit number, high byte first: 957 ms is 03 BD.
  out[1] = static_cast<std::uint8_t>(relative >> 8);
  out[2] = static_cast<std::uint8_t>(relative & 0xFF);
  out[3] = flags;
  std::copy(payload.begin(), payload.end(), out.begin() + 4);
  return out;
}

// Tests set single fields with designated initialisers, which C++ accepts only in the order of
// declaration, so moving a field can break them.
struct FileSpec {
  std::string doc_type = "webm";
  bool unknown_segment = false;
  Bytes duration = float_element(0x4489, 1000.0);
  int video_blocks = 30;  // 33 ms apart, in one cluster
  bool first_key = true;
  bool grouped_first = false;
  int audio_blocks = 50;  // 20 ms apart
};

Bytes make_file(const FileSpec& f) {
  const Bytes header = element(0x1A45DFA3, cat({uint_element(0x4286, 1), text_element(0x4282, f.doc_type)}));
  const Bytes info = element(0x1549A966, cat({uint_element(0x2AD7B1, 1'000'000), f.duration,
                                              text_element(0x5741, "Tovenix")}));
  const Bytes video = element(0xAE, cat({uint_element(0xD7, 1), uint_element(0x83, 1), text_element(0x86, "V_VP9"),
                                         element(0xE0, cat({uint_element(0xB0, 64), uint_element(0xBA, 48)}))}));
  const Bytes audio = element(0xAE, cat({uint_element(0xD7, 2), uint_element(0x83, 2), text_element(0x86, "A_OPUS")}));
  // The cluster starts at time 0, so the relative time of a block is also its time in the file, in
  // milliseconds.
  Bytes cluster_body = uint_element(0xE7, 0);
  for (int k = 0; k < f.video_blocks; ++k) {
    // The time must fit 16 signed bits, which holds up to k = 992 (32736); a larger video_blocks
    // would wrap to negative times.
    const auto at = static_cast<std::int16_t>(k * 33);
    if (k == 0 && f.grouped_first) {
      // The grouped block carries flags of 0, so its being a keyframe can come only from the
      // group. This branch is tested first and ignores first_key.
      cluster_body = cat({cluster_body, element(0xA0, element(0xA1, block_body(1, at, 0)))});
    } else {
      const bool key = k == 0 ? f.first_key : false;
      cluster_body = cat({cluster_body, element(0xA3, block_body(1, at, key ? 0x80 : 0))});
    }
  }
  // The sound blocks follow all the video blocks, so times go back to 0 halfway through the
  // cluster; the last time has to be kept for each track on its own.
  for (int k = 0; k < f.audio_blocks; ++k)
    cluster_body = cat({cluster_body, element(0xA3, block_body(2, static_cast<std::int16_t>(k * 20), 0x80))});
  // The first and last elements are only filler bodies of zeros, there for the reader to pass over
  // on its way to the parts it uses.
  const Bytes segment_body = cat({element(0x114D9B74, Bytes(12, 0)), info, element(0x1654AE6B, cat({video, audio})),
                                  element(0x1F43B675, cluster_body), element(0x1C53BB6B, Bytes(5, 0))});
  return cat({header, f.unknown_segment ? unknown_size(0x18538067, segment_body) : element(0x18538067, segment_body)});
}

// No value means the bytes could not be read as a WebM file; whether the contents are the expected
// ones is left to check_webm_summary.
std::optional<WebmSummary> summarise(const Bytes& bytes) {
  MemoryByteSource source(bytes);
  return read_webm_summary(source);
}

// What an export of 30 frames (33 ms each) with 50 sound packets would expect.
WebmExpectation expectation() {
  WebmExpectation x;
  x.frame_duration_ns = 33'000'000;
  x.width = 64;
  x.height = 48;
  x.video_packets = 30;
  // Frame 29 is the last of 30, at 957 ms. With its own 33 ms the picture ends at 990 ms, inside
  // the sound allowance of 1.2 s.
  x.last_video_ns = 29 * 33'000'000;
  x.sound = true;
  x.sound_packets = 50;
  x.sound_allowance_s = 1.2;
  return x;
}

TEST(WebmCheck, ASoundFileGivesItsSummaryAndPasses) {
  const auto summary = summarise(make_file({}));
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->doc_type, "webm");
  ASSERT_TRUE(summary->video && summary->audio);
  EXPECT_EQ(summary->video->codec_id, "V_VP9");
  EXPECT_EQ(summary->video->pixel_width, 64u);
  EXPECT_EQ(summary->audio->codec_id, "A_OPUS");
  EXPECT_EQ(summary->video_blocks, 30u);
  EXPECT_EQ(summary->audio_blocks, 50u);
  EXPECT_EQ(summary->last_video_ns, 29 * 33'000'000);
  EXPECT_EQ(summary->last_audio_ns, 49 * 20'000'000);
  EXPECT_TRUE(summary->first_video_key);
  EXPECT_EQ(summary->first_video_payload, (Bytes{0xAB, 0xCD}));
  auto checked = check_webm_summary(*summary, expectation());
  ASSERT_TRUE(checked) << checked.error();
  // The result is in seconds and comes from the last block and one frame, 957 + 33 = 990 ms, not
  // from the 1000 ms in the duration element.
  EXPECT_NEAR(*checked, 0.99, 1e-9);

  // A Segment of unknown size reads exactly like one of known size.
  const auto unknown = summarise(make_file({.unknown_segment = true}));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->video_blocks, 30u);
  EXPECT_TRUE(check_webm_summary(*unknown, expectation()));
}

TEST(WebmCheck, EachMismatchFails) {
  struct Case {
    const char* name;
    FileSpec file;
    WebmExpectation expected;
  };
  WebmExpectation silent = expectation();
  silent.sound = false;
  WebmExpectation fewer = expectation();
  fewer.video_packets = 29;
  WebmExpectation wider = expectation();
  wider.width = 66;
  // Moves the expected last block from 957 ms to 1017 ms, while the file still has it at 957.
  WebmExpectation later = expectation();
  later.last_video_ns += 60'000'000;
  // The picture lasts 0.99 s, so an allowance of half a second is too short for it.
  WebmExpectation short_sound = expectation();
  short_sound.sound_allowance_s = 0.5;
  const Case cases[] = {
      {"matroska", {.doc_type = "matroska"}, expectation()},
      {"one block more than written", {}, fewer},
      {"another width", {}, wider},
      {"no keyframe first", {.first_key = false}, expectation()},
      {"sound blocks in a silent export", {}, silent},
      {"missing sound blocks", {.audio_blocks = 49}, expectation()},
      {"duration far from the blocks", {.duration = float_element(0x4489, 2000.0)}, expectation()},
      {"last block not where it was written", {}, later},
      {"picture outlasts the sound", {}, short_sound},
  };
  for (const Case& c : cases) {
    const auto summary = summarise(make_file(c.file));
    // Reading must succeed for each of these files; otherwise the failure wanted below would say
    // nothing about the check.
    ASSERT_TRUE(summary) << c.name;
    EXPECT_FALSE(check_webm_summary(*summary, c.expected)) << c.name;
  }
  // A first video block inside a BlockGroup counts as a keyframe.
  const auto grouped = summarise(make_file({.first_key = false, .grouped_first = true}));
  ASSERT_TRUE(grouped);
  EXPECT_TRUE(grouped->first_video_key);
  EXPECT_TRUE(check_webm_summary(*grouped, expectation()));
}

TEST(WebmCheck, TheDurationExampleAgrees) {
  WebmSummary s;
  s.doc_type = "webm";
  s.video = WebmTrackInfo{1, "V_VP9", 64, 48};
  s.video_blocks = 300;
  s.first_video_key = true;
  s.duration = 10'000.0;
  // 299 frames of a thirtieth of a second. Adding the last frame's 33'333'333 ns gives exactly
  // 10'000'000'000 ns, the 10.0 s expected below.
  s.last_video_ns = 9'966'666'667;
  WebmExpectation x;
  x.frame_duration_ns = 33'333'333;
  x.width = 64;
  x.height = 48;
  x.video_packets = 300;
  x.last_video_ns = 9'966'666'667;
  auto cc = check_webm_summary(s, x);
  ASSERT_TRUE(cc);
  EXPECT_NEAR(*cc, 10.0, 1e-9);
}

// Damage of every kind is "broken", never a crash or a read past the data.
TEST(WebmCheck, DamagedFilesAreBroken) {
  const Bytes good = make_file({});
  struct Damage {
    const char* name;
    Bytes bytes;
  };
  // An EBML float is 4 or 8 bytes long when it has a body, so two bytes cannot be read as a
  // duration.
  Bytes two_byte_duration = make_file({.duration = element(0x4489, {0x40, 0x00})});
  Bytes zero_first_byte = good;
  // The first byte of an element ID must have a marker bit among its upper four bits; 00 has none.
  zero_first_byte[0] = 0x00;
  Bytes deep;  // elements of unknown size nested far deeper than any real file
  // Each pass wraps what is there in another three bytes, giving 64 levels in 192 bytes. With no
  // sizes to skip by, a reader that follows every level has to limit its depth.
  for (int i = 0; i < 64; ++i) deep = unknown_size(0x4DBB, deep);
  const Damage damages[] = {
      {"empty", {}},
      {"two-byte duration", two_byte_duration},
      {"zero first byte", zero_first_byte},
      {"header past the file", element(0x1A45DFA3, Bytes(4, 0x42)) /* then cut */},
      {"deep unknown nesting", cat({element(0x1A45DFA3, text_element(0x4282, "webm")), unknown_size(0x18538067, deep)})},
      {"not UTF-8", make_file({.doc_type = "\xff\xfe"})},
      {"huge text", cat({element(0x1A45DFA3, text_element(0x4282, std::string(5000, 'w')))})},
  };
  for (const Damage& d : damages) {
    Bytes bytes = d.bytes;
    // The header states a body of 4 bytes and only 2 remain, so the stated size reaches past the
    // end of the data.
    if (std::string(d.name) == "header past the file") bytes.resize(bytes.size() - 2);
    EXPECT_FALSE(summarise(bytes)) << d.name;
  }
  // Every cut of a good file is either broken or fails the check, never anything worse.
  for (std::size_t cut = 0; cut < good.size(); cut += 7) {
    const Bytes part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    // A cut file may still give a summary, for instance when only the end is lost; the check then
    // has to refuse it. The loop stops short of the full length, the one prefix that should pass.
    if (auto summary = summarise(part)) {
      EXPECT_FALSE(check_webm_summary(*summary, expectation())) << cut;
    }
  }
}

TEST(WebmCheck, ReadsAFileFromDisk) {
  const Bytes good = make_file({});
  // The process ID keeps test runs at the same time from writing to each other's file.
  const auto path = std::filesystem::temp_directory_path() / ("webm-check-" + std::to_string(::getpid()) + ".webm");
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(good.data(), 1, good.size(), f);
    // Closing flushes the buffered bytes, so it has to come before the check opens the file by its
    // path.
    std::fclose(f);
  }
  auto cc = check_webm_file(path, expectation());
  // Removed before the assertion, so that a failed check leaves no file behind; the last line then
  // uses the same path as a missing file.
  std::filesystem::remove(path);
  ASSERT_TRUE(cc) << cc.error();
  EXPECT_FALSE(check_webm_file(path, expectation()));  // gone
}

}  // namespace
}  // namespace tovenix::record
