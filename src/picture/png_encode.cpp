#include "picture/png_encode.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/picture_work.h"

namespace tovenix::picture {
namespace {

// The fastest preset: one pass, short matches, favouring speed over size.
constexpr int kCompressionLevel = 1;
// Large IDAT chunks keep the framing small; a bound keeps each well inside the 2^31 - 1 limit.
constexpr std::size_t kIdatChunk = std::size_t{1} << 20;
constexpr std::uint32_t kMaxSide = 0x7FFFFFFF;
constexpr std::size_t kBytesPerPixel = 4;

// The filter type bytes of Sub, Up, Average and Paeth are 1 to 4, in that order.
constexpr std::uint8_t kFirstFilterType = 1;

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One compressor per thread: it is not safe to share, and making one costs more than a small encode.
libdeflate_compressor* thread_compressor() {
  thread_local std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
      libdeflate_alloc_compressor(kCompressionLevel));
  return compressor.get();
}

// The four predictors of a byte from its left (a), upper (b) and upper-left (c) neighbours.
struct Sub {
  static std::uint8_t predict(std::uint8_t a, std::uint8_t, std::uint8_t) { return a; }
};
struct Up {
  static std::uint8_t predict(std::uint8_t, std::uint8_t b, std::uint8_t) { return b; }
};
struct Average {
  static std::uint8_t predict(std::uint8_t a, std::uint8_t b, std::uint8_t) {
    return static_cast<std::uint8_t>((unsigned{a} + b) >> 1);
  }
};
struct Paeth {
  // Written without branches so the loops below become vector code.
  static std::uint8_t predict(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    const std::int16_t pa = static_cast<std::int16_t>(std::abs(int{b} - int{c}));  // |p - a|, p = a + b - c
    const std::int16_t pb = static_cast<std::int16_t>(std::abs(int{a} - int{c}));  // |p - b|
    const std::int16_t pc = static_cast<std::int16_t>(std::abs(int{a} + int{b} - 2 * int{c}));  // |p - c|
    const std::uint8_t b_or_c = pb <= pc ? b : c;
    return (pa <= pb && pa <= pc) ? a : b_or_c;
  }
};

// A row with four zero bytes before it, so that the first pixel's left neighbours need no branch.
struct PaddedRow {
  explicit PaddedRow(std::size_t bytes) : storage(bytes + kBytesPerPixel, 0) {}
  std::uint8_t* data() { return storage.data() + kBytesPerPixel; }
  std::vector<std::uint8_t> storage;
};

// The sum of the filtered bytes' distances from zero, each byte read as a signed value: the measure
// by which a row's filter is chosen. Summed in 32 bits over blocks short enough not to overflow.
template <class Filter>
std::uint64_t filtered_sum(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n) {
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::uint64_t total = 0;
  for (std::size_t start = 0; start < n; start += kBlock) {
    const std::size_t end = std::min(n, start + kBlock);
    std::uint32_t sum = 0;
    for (std::size_t i = start; i < end; ++i) {
      const auto d = static_cast<std::int8_t>(cur[i] - Filter::predict(cur[i - 4], prev[i], prev[i - 4]));
      sum += static_cast<std::uint32_t>(d < 0 ? -d : d);
    }
    total += sum;
  }
  return total;
}

template <class Filter>
void filter_row(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n, std::uint8_t* out) {
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = static_cast<std::uint8_t>(cur[i] - Filter::predict(cur[i - 4], prev[i], prev[i - 4]));
  }
}

// Writes the filtered scanlines into `filtered`: each row's filter byte followed by that filter's
// output. The first row has a row of zeros above it, as PNG defines.
void filter_rows(const RgbaImage& image, std::size_t row_bytes, std::uint8_t* filtered) {
  const std::size_t stride = row_bytes + 1;
  PaddedRow rows[2] = {PaddedRow(row_bytes), PaddedRow(row_bytes)};
  for (std::uint32_t y = 0; y < image.height; ++y) {
    std::uint8_t* cur = rows[y % 2].data();
    const std::uint8_t* prev = rows[(y + 1) % 2].data();
    std::memcpy(cur, image.pixels.data() + row_bytes * y, row_bytes);
    const std::array<std::uint64_t, 4> sums{
        filtered_sum<Sub>(cur, prev, row_bytes), filtered_sum<Up>(cur, prev, row_bytes),
        filtered_sum<Average>(cur, prev, row_bytes), filtered_sum<Paeth>(cur, prev, row_bytes)};
    std::size_t best = 0;
    for (std::size_t f = 1; f < 4; ++f) {
      if (sums[f] < sums[best]) best = f;
    }
    std::uint8_t* line = filtered + stride * y;
    line[0] = static_cast<std::uint8_t>(kFirstFilterType + best);
    switch (best) {
      case 0:
        filter_row<Sub>(cur, prev, row_bytes, line + 1);
        break;
      case 1:
        filter_row<Up>(cur, prev, row_bytes, line + 1);
        break;
      case 2:
        filter_row<Average>(cur, prev, row_bytes, line + 1);
        break;
      default:
        filter_row<Paeth>(cur, prev, row_bytes, line + 1);
        break;
    }
  }
}

// Working memory for the filtered rows and the compressed stream. One buffer is kept between encodes:
// a fresh one for a 4K frame costs more in page faults than the filtering itself, and captures are
// encoded again after every selection and mark change. An encode that overlaps another, or a picture
// beyond the kept size, uses memory of its own.
class Scratch {
 public:
  static constexpr std::size_t kKeptBytes = std::size_t{160} << 20;

  Scratch(std::size_t bytes, PngMemory memory) {
    std::unique_lock lock(shared_mutex(), std::defer_lock);
    if (memory == PngMemory::Kept) (void)lock.try_lock();
    if (lock && bytes <= kKeptBytes) {
      lock_ = std::move(lock);
      SharedBuffer& shared = shared_buffer();
      if (shared.size < bytes) {
        shared.data.reset();  // let go of the old one before taking the larger one
        shared.data.reset(new std::uint8_t[bytes]);
        shared.size = bytes;
      }
      data_ = shared.data.get();
      return;
    }
    own_.reset(new std::uint8_t[bytes]);
    data_ = own_.get();
  }

  std::uint8_t* data() const { return data_; }

 private:
  struct SharedBuffer {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
  };
  static std::mutex& shared_mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static SharedBuffer& shared_buffer() {
    static SharedBuffer buffer;
    return buffer;
  }

  std::unique_lock<std::mutex> lock_;
  std::unique_ptr<std::uint8_t[]> own_;
  std::uint8_t* data_ = nullptr;
};

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                                 static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  out.insert(out.end(), bytes, bytes + 4);
}

void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data, std::size_t size) {
  put_u32(out, static_cast<std::uint32_t>(size));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (size) out.insert(out.end(), data, data + size);
  put_u32(out, static_cast<std::uint32_t>(libdeflate_crc32(0, out.data() + start, size + 4)));
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image, PngMemory memory) {
  count_picture_work(PictureWork::Png);
  if (image.width == 0 || image.height == 0) {
    return fail("PNG needs a picture of at least 1 x 1 pixels; this one is " + std::to_string(image.width) + " x " +
                std::to_string(image.height) + ".");
  }
  if (image.width > kMaxSide || image.height > kMaxSide) return fail("The picture is too large for PNG.");
  if (!image.well_formed()) return fail("The picture's pixel buffer does not match its size.");

  libdeflate_compressor* compressor = thread_compressor();
  if (!compressor) return fail("The PNG compressor could not be set up.");
  const std::size_t row_bytes = std::size_t{image.width} * kBytesPerPixel;
  const std::size_t filtered_size = (row_bytes + 1) * image.height;
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor, filtered_size);
  const Scratch scratch(filtered_size + bound, memory);
  std::uint8_t* filtered = scratch.data();
  std::uint8_t* compressed = scratch.data() + filtered_size;
  filter_rows(image, row_bytes, filtered);
  const std::size_t compressed_size = libdeflate_zlib_compress(compressor, filtered, filtered_size, compressed, bound);
  if (compressed_size == 0) return fail("The PNG data could not be compressed.");

  static constexpr std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  std::vector<std::uint8_t> png;
  png.reserve(compressed_size + compressed_size / kIdatChunk * 12 + 64);
  png.insert(png.end(), kSignature, kSignature + 8);
  std::uint8_t header[13] = {};
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<std::uint8_t>(image.width >> (24 - 8 * i));
    header[4 + i] = static_cast<std::uint8_t>(image.height >> (24 - 8 * i));
  }
  header[8] = 8;   // bits per channel
  header[9] = 6;   // RGBA
  header[10] = 0;  // deflate
  header[11] = 0;  // adaptive filtering
  header[12] = 0;  // no interlacing
  put_chunk(png, "IHDR", header, sizeof header);
  for (std::size_t offset = 0; offset < compressed_size; offset += kIdatChunk) {
    put_chunk(png, "IDAT", compressed + offset, std::min(kIdatChunk, compressed_size - offset));
  }
  put_chunk(png, "IEND", nullptr, 0);
  return png;
}

}  // namespace tovenix::picture
