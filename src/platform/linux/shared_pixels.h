#pragma once
// Pixel memory that the X server can reach: a shared-memory segment of our own. A picture painted into
// it can be shown by the server without being copied over the connection. Internal to the GTK backend.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tovenix::platform::linux {

class SharedPixels {
 public:
  // `bytes` of zeroed memory, or none when the system gives no shared memory.
  static std::unique_ptr<SharedPixels> make(std::size_t bytes);
  ~SharedPixels();
  SharedPixels(const SharedPixels&) = delete;
  SharedPixels& operator=(const SharedPixels&) = delete;

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  // The segment's id, by which the server attaches it.
  int id() const { return id_; }

 private:
  SharedPixels(int id, std::uint8_t* data, std::size_t size) : id_(id), data_(data), size_(size) {}

  int id_;
  std::uint8_t* data_;
  std::size_t size_;
};

}  // namespace tovenix::platform::linux
