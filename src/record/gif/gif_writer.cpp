/*
 * Builds the byte blocks of a GIF and sends them to disk through one buffer. The two byte-making
 * functions touch no shared state, so frames can be made on several threads, while the writer
 * itself takes them one at a time. Calls go open, write_header, frames, then finish.
 */
#include "record/gif/gif_writer.h"

#include <cerrno>
#include <cstring>

#include "record/gif/lzw.h"

namespace tovenix::record {

namespace {

constexpr std::size_t kWriteBufferBytes = 8 * 1024;

// GIF stores numbers low byte first: 500 is written as F4 01.
void put_u16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

std::string system_error_text() { return std::strerror(errno); }

}  // namespace

std::string gif_header_bytes(GifSize size, const std::array<std::uint8_t, 256 * 3>& palette) {
  std::string out = "GIF89a";
  put_u16(out, size.width);
  put_u16(out, size.height);
  out.push_back(static_cast<char>(0xF7));  // global table of 256 entries, colour resolution 8 bits
  out.push_back('\0');                     // background colour index
  out.push_back('\0');                     // pixel aspect ratio not given
  out.append(reinterpret_cast<const char*>(palette.data()), palette.size());
  // The length is 3 introducer bytes, 11 of name and 2 that open the data block, whose loop count
  // and terminator follow.
  out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
  put_u16(out, 0);  // loop forever
  out.push_back('\0');
  return out;
}

std::string gif_frame_bytes(GifSize size, std::span<const std::uint8_t> indices, std::uint16_t delay_cs) {
  // The explicit length keeps the zero byte, at which a plain C string would end.
  std::string out("\x21\xF9\x04\x00", 4);  // no disposal, no transparency
  put_u16(out, delay_cs);
  out.append("\0\0", 2);  // transparent index (unused), terminator
  out.push_back(0x2C);
  put_u16(out, 0);
  put_u16(out, 0);
  put_u16(out, size.width);
  put_u16(out, size.height);
  out.push_back('\0');  // no local table, not interlaced
  // The decoder reads this code size before the data, so the encoder must be given the same value.
  int min_code_size = lzw_min_code_size(indices);
  out.push_back(static_cast<char>(min_code_size));
  append_sub_blocks(out, lzw_encode(indices, min_code_size));
  return out;
}

GifFileWriter::~GifFileWriter() {
  // Reached with an open file only when finish did not close it; bytes still in the buffer are not
  // written.
  if (file_) std::fclose(file_);
}

Status GifFileWriter::open(const std::filesystem::path& path) {
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return fail(system_error_text());
  // Our own buffer already batches writes; a second one in stdio would only copy twice.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  buffer_.reserve(kWriteBufferBytes);
  return {};
}

Status GifFileWriter::append(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t room = kWriteBufferBytes - buffer_.size();
    std::size_t take = bytes.size() < room ? bytes.size() : room;
    buffer_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    // Flushing as soon as the buffer is full leaves room for the next turn. With 8,000 bytes held
    // and 500 to add, 192 go in, the buffer is flushed and 308 follow.
    if (buffer_.size() == kWriteBufferBytes) {
      if (auto flushed = flush(); !flushed) return flushed;
    }
  }
  return {};
}

Status GifFileWriter::flush() {
  if (!file_) return fail("The GIF file is not open.");
  if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
    return fail(system_error_text());
  buffer_.clear();
  return {};
}

Status GifFileWriter::write_header(GifSize size, const std::array<std::uint8_t, 256 * 3>& palette) {
  // Kept for write_frame, so the header has to come first.
  size_ = size;
  return append(gif_header_bytes(size, palette));
}

Status GifFileWriter::write_frame(std::span<const std::uint8_t> indices, std::uint16_t delay_cs) {
  return append(gif_frame_bytes(size_, indices, delay_cs));
}

Status GifFileWriter::finish() {
  if (auto written = append(std::string_view(&kGifTrailer, 1)); !written) return written;
  if (auto flushed = flush(); !flushed) return flushed;
  std::FILE* file = file_;
  // Cleared before closing, because even a failed fclose ends the handle and the destructor must
  // not close it again.
  file_ = nullptr;
  if (std::fclose(file) != 0) return fail(system_error_text());
  return {};
}

}  // namespace tovenix::record
