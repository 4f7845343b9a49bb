/*
 * Walks the element tree of a WebM file front to back, gathers a WebmSummary from it, and compares
 * that with the counts, sizes and times the export expects. Walker reads an element's header,
 * hands it to the visitor for that level, and then moves to the element's end however much the
 * visitor consumed. Order in the file matters: a block is matched only against track entries
 * already read, and times use the scale known at that point. A false from a step ends the walk
 * without a summary.
 */
#include "record/webm/webm_check.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace tovenix::record {
namespace {

constexpr std::uint64_t kEbmlHeader = 0x1A45DFA3, kDocType = 0x4282, kSegment = 0x18538067, kInfo = 0x1549A966,
                        kTimecodeScale = 0x2AD7B1, kDuration = 0x4489, kTracks = 0x1654AE6B, kTrackEntry = 0xAE,
                        kTrackNumber = 0xD7, kTrackType = 0x83, kCodecId = 0x86, kVideo = 0xE0, kPixelWidth = 0xB0,
                        kPixelHeight = 0xBA, kCluster = 0x1F43B675, kTimecode = 0xE7, kBlockGroup = 0xA0,
                        kBlock = 0xA1, kSimpleBlock = 0xA3;
// An element of unknown size has no end written down, so a header with one of these IDs closes it.
// A Cluster of unknown size, for example, ends where the next Cluster (0x1F43B675) starts.
constexpr std::uint64_t kEndsUnknownSize[] = {0xEC,       0x1043A770, 0x114D9B74, 0x1254C367,
                                              0x1549A966, 0x1654AE6B, 0x1C53BB6B, 0x1F43B675};

constexpr std::size_t kMaxPayload = 33'554'432;
constexpr std::uint64_t kMaxBlocks = 1'000'000;
// Texts we read (document type, codec IDs) are a few bytes; a huge one is damage, not data.
constexpr std::uint64_t kMaxText = 4096;
// Elements of unknown size inside elements of unknown size: real files nest two deep at most.
constexpr int kMaxUnknownDepth = 8;

struct Header {
  std::uint64_t start = 0;  // where the ID begins
  std::uint64_t id = 0;
  std::optional<std::uint64_t> size;  // none: unknown
  std::uint64_t body = 0;
  // `read_header` has already checked that a known size fits the parent, so the sum cannot
  // overflow or pass `parent_end`.
  std::uint64_t end(std::uint64_t parent_end) const { return size ? body + *size : parent_end; }
};

// Besides malformed and cut-off sequences this refuses overlong forms, surrogates and values above
// 0x10FFFF. The bytes C0 80 have the right shape but decode to 0, below the least two-byte value
// 0x80, so they fail.
bool is_utf8(const std::string& text) {
  constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || text.size() - i <= static_cast<std::size_t>(extra)) return false;
    std::uint32_t value = extra == 0 ? c : (c & (0x3Fu >> extra));
    for (int k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((d & 0xC0) != 0x80) return false;
      value = (value << 6) | (d & 0x3F);
    }
    if (value < kLeast[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

// Wide enough for a 64-bit time times a 64-bit scale; a compiler extension, so said as one.
__extension__ typedef __int128 Wide;

// Negative times become 0 and times past the 64-bit range become its maximum, so damaged values
// cannot wrap around.
std::int64_t saturate(Wide value) {
  return static_cast<std::int64_t>(std::clamp<Wide>(value, 0, std::numeric_limits<std::int64_t>::max()));
}

class Walker {
 public:
  explicit Walker(ByteSource& source) : src_(source) {}

  // A file that ends after its EBML header, or goes on with something other than a Segment, still
  // gives a summary. It holds no tracks, so `check_webm_summary` is what turns it down.
  std::optional<WebmSummary> run() {
    if (!read_ebml_header()) return std::nullopt;
    if (src_.position() >= src_.size()) return summary_;
    Header segment;
    if (!read_header(src_.size(), segment)) return std::nullopt;
    if (segment.id != kSegment) return summary_;
    // The Segment's size is not trusted as a bound: its children run to the end of the file.
    if (!read_children(src_.size(), false, 0, [&](const Header& h, std::uint64_t end) { return segment_child(h, end); }))
      return std::nullopt;
    return std::move(summary_);
  }

 private:
  // A variable-length integer: 1 to 8 bytes, the length given by the first byte's leading zeros.
  bool read_vint(std::uint64_t limit, std::uint64_t& value, int& length, bool keep_marker) {
    std::uint8_t first = 0;
    if (src_.position() >= limit || !src_.read(&first, 1) || first == 0) return false;
    length = std::countl_zero(first) + 1;
    std::uint8_t rest[7] = {};
    if (length > 1 && (limit - src_.position() < static_cast<std::uint64_t>(length - 1) ||
                       !src_.read(rest, static_cast<std::size_t>(length - 1))))
      return false;
    // IDs keep the length marker because the constants above are written with it; sizes drop it.
    // The bytes 42 82 start with one zero bit, so they form a two-byte integer: 0x4282 as an ID,
    // 0x0282 or 642 as a size.
    value = keep_marker ? first : (first & (0xFFu >> length));
    for (int i = 0; i < length - 1; ++i) value = (value << 8) | rest[i];
    return true;
  }

  bool read_header(std::uint64_t parent_end, Header& h) {
    h.start = src_.position();
    std::uint64_t id = 0, size = 0;
    int id_length = 0, size_length = 0;
    if (!read_vint(parent_end, id, id_length, true)) return false;
    if (!read_vint(parent_end, size, size_length, false)) return false;
    h.id = id;
    // All value bits set is the mark for an unknown size: the single byte FF gives 127, which is
    // 2^7 - 1, and so no size.
    const std::uint64_t all_ones = (std::uint64_t{1} << (7 * size_length)) - 1;
    h.size = size == all_ones ? std::nullopt : std::optional<std::uint64_t>(size);
    h.body = src_.position();
    // The subtraction cannot go below zero, since neither integer was read past `parent_end`.
    // Adding the size to `h.body` first could overflow on a damaged file.
    return !h.size || *h.size <= parent_end - h.body;
  }

  static bool ends_unknown(std::uint64_t id) {
    return std::find(std::begin(kEndsUnknownSize), std::end(kEndsUnknownSize), id) != std::end(kEndsUnknownSize);
  }

  // Visits the children of an element whose body runs to `end`; an element of unknown size ends where
  // one of the IDs that close it begins (left unread) or at `end`.
  template <class Visit>
  bool read_children(std::uint64_t end, bool unknown, int depth, Visit&& visit) {
    if (depth > kMaxUnknownDepth) return false;
    while (src_.position() < end) {
      Header h;
      if (!read_header(end, h)) return false;
      // Going back to the header's start lets the enclosing level read it again as its own child.
      if (unknown && ends_unknown(h.id)) return src_.seek(h.start);
      if (!visit(h, end)) return false;
      // A visitor may stop early, as `read_block` does for later payloads; the jump lines up the
      // next header. A child of unknown size has already been walked to its end by its visitor.
      if (h.size && src_.position() != h.body + *h.size && !src_.seek(h.body + *h.size)) return false;
    }
    return true;
  }

  // With a known size this is one jump. Without one the end can only be found by walking the
  // children, each a level deeper: eight such elements inside one another pass, a ninth fails.
  bool skip(const Header& h, std::uint64_t parent_end, int depth = 0) {
    if (h.size) return src_.seek(h.body + *h.size);
    return read_children(parent_end, true, depth + 1,
                         [&](const Header& child, std::uint64_t end) { return skip(child, end, depth + 1); });
  }

  // Big-endian, 1 to 8 bytes: 07 80 gives 1920. An empty element fails rather than standing for 0.
  bool read_unsigned(const Header& h, std::uint64_t& value) {
    if (!h.size || *h.size < 1 || *h.size > 8) return false;
    std::uint8_t bytes[8];
    if (!src_.read(bytes, static_cast<std::size_t>(*h.size))) return false;
    value = 0;
    for (std::uint64_t i = 0; i < *h.size; ++i) value = (value << 8) | bytes[i];
    return true;
  }

  bool read_text(const Header& h, std::string& text) {
    if (!h.size || *h.size > kMaxText) return false;
    text.assign(static_cast<std::size_t>(*h.size), '\0');
    if (!text.empty() && !src_.read(reinterpret_cast<std::uint8_t*>(text.data()), text.size())) return false;
    // Trailing zero bytes are EBML's padding of a string, not part of it.
    text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
    return is_utf8(text);
  }

  // The bytes are read as a big-endian integer whose bits are then taken as a float: 44 7A 00 00
  // is 1000. NaN and infinity get through here and are left to the duration test in
  // `check_webm_summary`.
  bool read_float(const Header& h, double& value) {
    if (!h.size || (*h.size != 4 && *h.size != 8)) return false;
    std::uint64_t bits = 0;
    if (!read_unsigned(h, bits)) return false;
    if (*h.size == 4) {
      value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    } else {
      value = std::bit_cast<double>(bits);
    }
    return true;
  }

  bool read_ebml_header() {
    Header h;
    if (!read_header(src_.size(), h) || h.id != kEbmlHeader || !h.size) return false;
    return read_children(h.body + *h.size, false, 0, [&](const Header& child, std::uint64_t end) {
      if (child.id == kDocType) return read_text(child, summary_.doc_type);
      return skip(child, end);
    });
  }

  bool segment_child(const Header& h, std::uint64_t end) {
    const bool unknown = !h.size;
    const std::uint64_t body_end = h.end(end);
    switch (h.id) {
      case kInfo:
        return read_children(body_end, unknown, 1, [&](const Header& c, std::uint64_t e) { return info_child(c, e); });
      case kTracks:
        return read_children(body_end, unknown, 1, [&](const Header& c, std::uint64_t e) {
          if (c.id != kTrackEntry) return skip(c, e);
          return track_entry(c, e);
        });
      case kCluster:
        // Without this a cluster that has no time code would take over the previous cluster's
        // time.
        cluster_time_ = 0;
        return read_children(body_end, unknown, 1,
                             [&](const Header& c, std::uint64_t e) { return cluster_child(c, e); });
      default:
        return skip(h, end);
    }
  }

  bool info_child(const Header& h, std::uint64_t end) {
    if (h.id == kTimecodeScale) return read_unsigned(h, summary_.timecode_scale);
    if (h.id == kDuration) return read_float(h, summary_.duration);
    return skip(h, end);
  }

  // The children may come in any order, so number and type are gathered first and the track is
  // stored once the entry is complete. A second track of the same type replaces the first; types
  // other than 1 (video) and 2 (sound) are dropped.
  bool track_entry(const Header& h, std::uint64_t end) {
    std::uint64_t number = 0, type = 0;
    WebmTrackInfo info;
    bool ok = read_children(h.end(end), !h.size, 2, [&](const Header& c, std::uint64_t e) {
      switch (c.id) {
        case kTrackNumber: return read_unsigned(c, number);
        case kTrackType: return read_unsigned(c, type);
        case kCodecId: return read_text(c, info.codec_id);
        case kVideo:
          return read_children(c.end(e), !c.size, 3, [&](const Header& v, std::uint64_t ve) {
            if (v.id == kPixelWidth) return read_unsigned(v, info.pixel_width);
            if (v.id == kPixelHeight) return read_unsigned(v, info.pixel_height);
            return skip(v, ve);
          });
        default: return skip(c, e);
      }
    });
    if (!ok) return false;
    info.number = number;
    if (type == 1) summary_.video = info;
    if (type == 2) summary_.audio = WebmTrackInfo{number, info.codec_id, 0, 0};
    return true;
  }

  bool cluster_child(const Header& h, std::uint64_t end) {
    if (h.id == kTimecode) {
      std::uint64_t value = 0;
      if (!read_unsigned(h, value)) return false;
      // In nanoseconds: a time code of 5000 at the default scale of 1,000,000 is 5,000,000,000, or
      // 5 s. It has to come before the blocks of its cluster, which add their own time to it.
      cluster_time_ = saturate(static_cast<Wide>(value) * summary_.timecode_scale);
      return true;
    }
    if (h.id == kSimpleBlock) return read_block(h, false);
    if (h.id == kBlockGroup) {
      return read_children(h.end(end), !h.size, 2, [&](const Header& c, std::uint64_t e) {
        if (c.id == kBlock) return read_block(c, true);
        return skip(c, e);
      });
    }
    return skip(h, end);
  }

  // A block is the track number, two bytes of signed time relative to the cluster, one byte of
  // flags, then the payload. Only the first payload of each track is kept; for the others the
  // count and the last time are enough.
  bool read_block(const Header& h, bool grouped) {
    if (!h.size) return false;
    const std::uint64_t body_end = h.body + *h.size;
    std::uint64_t track = 0;
    int length = 0;
    if (!read_vint(body_end, track, length, false)) return false;
    std::uint8_t rest[3];
    if (body_end - src_.position() < 3 || !src_.read(rest, 3)) return false;
    // The sign matters: FF FE is -2, a block two units before its cluster's time.
    const auto relative = static_cast<std::int16_t>((rest[0] << 8) | rest[1]);
    const std::int64_t time = saturate(static_cast<Wide>(cluster_time_) +
                                       static_cast<Wide>(relative) * summary_.timecode_scale);
    const std::uint64_t payload = body_end - src_.position();
    const bool is_video = summary_.video && track == summary_.video->number;
    const bool is_audio = !is_video && summary_.audio && track == summary_.audio->number;
    if (!is_video && !is_audio) return true;
    std::uint64_t& count = is_video ? summary_.video_blocks : summary_.audio_blocks;
    if (count == 0) {
      if (payload > kMaxPayload) return false;
      auto& keep = is_video ? summary_.first_video_payload : summary_.first_audio_payload;
      keep.resize(static_cast<std::size_t>(payload));
      if (payload > 0 && !src_.read(keep.data(), keep.size())) return false;
      // A simple block carries its keyframe mark in the top bit of the flags; a block in a group
      // counts as a keyframe without that bit.
      if (is_video) summary_.first_video_key = grouped || (rest[2] & 0x80) != 0;
    }
    ++count;
    (is_video ? summary_.last_video_ns : summary_.last_audio_ns) = time;
    return summary_.video_blocks + summary_.audio_blocks <= kMaxBlocks;
  }

  ByteSource& src_;
  WebmSummary summary_;
  std::int64_t cluster_time_ = 0;
};

}  // namespace

// `at_` never passes the end, so the subtraction cannot wrap, and a failed read leaves the
// position alone.
bool MemoryByteSource::read(std::uint8_t* out, std::size_t n) {
  if (n > bytes_.size() - at_) return false;
  std::memcpy(out, bytes_.data() + at_, n);
  at_ += n;
  return true;
}

bool MemoryByteSource::seek(std::uint64_t position) {
  if (position > bytes_.size()) return false;
  at_ = position;
  return true;
}

// The object takes over the open file and closes it in its destructor; before that point a failure
// has to close it here. The size is taken once and bounds all later reads and seeks.
Result<std::unique_ptr<FileByteSource>> FileByteSource::open(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return fail("The file could not be opened.");
  std::error_code error;
  const std::uint64_t size = std::filesystem::file_size(path, error);
  if (error) {
    std::fclose(file);
    return fail("The file's size could not be read.");
  }
  return std::unique_ptr<FileByteSource>(new FileByteSource(file, size));
}

FileByteSource::~FileByteSource() { std::fclose(file_); }

bool FileByteSource::read(std::uint8_t* out, std::size_t n) {
  if (n > size_ - at_ || std::fread(out, 1, n, file_) != n) return false;
  at_ += n;
  return true;
}

bool FileByteSource::seek(std::uint64_t position) {
  if (position > size_ || position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
  if (fseeko(file_, static_cast<off_t>(position), SEEK_SET) != 0) return false;
  at_ = position;
  return true;
}

std::optional<WebmSummary> read_webm_summary(ByteSource& source) { return Walker(source).run(); }

// Each failure is a short text for the first thing that differs. The result is the start of the
// last video block plus one frame: 9.96 s and 40 ms give 10 s.
Result<double> check_webm_summary(const WebmSummary& s, const WebmExpectation& x) {
  if (s.doc_type != "webm") return fail("document type " + s.doc_type);
  if (!s.video || s.video->codec_id != "V_VP9") return fail("no VP9 track");
  if (s.video_blocks != x.video_packets) return fail("video block count");
  if (s.video->pixel_width != x.width || s.video->pixel_height != x.height) return fail("picture size");
  if (!s.first_video_key) return fail("first video block is not a keyframe");
  const double cc = static_cast<double>(s.last_video_ns + x.frame_duration_ns) / 1e9;
  if (x.sound) {
    if (!s.audio || s.audio->codec_id != "A_OPUS") return fail("no Opus track");
    if (s.audio_blocks != x.sound_packets) return fail("sound block count");
    if (cc > x.sound_allowance_s) return fail("picture outlasts the sound");
  } else if (s.audio_blocks != 0) {
    return fail("sound blocks without sound");
  }
  // The file's duration is in scale units: 10,000 at a scale of 1,000,000 is 10 s. The negated
  // comparison makes a NaN duration fail, where a plain `>= 0.1` would let it pass.
  if (!(std::abs(static_cast<double>(s.timecode_scale) * s.duration / 1e9 - cc) < 0.1)) return fail("duration");
  const double written = static_cast<double>(x.last_video_ns + x.frame_duration_ns) / 1e9;
  // Times in the file are whole scale units, so they can differ slightly from the export's
  // nanoseconds; less than 50 ms is accepted.
  if (!(std::abs(cc - written) < 0.05)) return fail("last video block time");
  return cc;
}

Result<double> check_webm_file(const std::filesystem::path& path, const WebmExpectation& expected) {
  auto source = FileByteSource::open(path);
  if (!source) return fail(source.error());
  auto summary = read_webm_summary(**source);
  if (!summary) return fail("broken structure");
  return check_webm_summary(*summary, expected);
}

}  // namespace tovenix::record
